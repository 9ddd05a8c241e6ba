#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: luminata [--help | --version] [PICTURE]
struct CommandLine
{
    enum class Action { Play, ShowHelp, ShowVersion, Wrong };

    Action action = Action::Play;
    QString picture;   // empty: the default picture only
    QString complaint; // why the line is wrong, for Action::Wrong

    // 'arguments' starts with the program's own name, as argv does.
    static CommandLine parse(const QStringList &arguments);
    static QString usage();
    static QString version();
};
