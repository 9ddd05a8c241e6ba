/*
 * Turns the argument list into a CommandLine in one pass. A parse error is checked first, then
 * help, then version, then the count of picture names, so help wins over every later check.
 * Nothing is printed here; the caller writes the usage and version texts.
 */
#include "commandline.h"

#include "platform/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Single-dash words count as long options, so -help matches as --help does instead of
    // splitting into letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("picture"), QString());

    CommandLine line;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        line.action = Action::Wrong;
        // The first unknown name is shown with one dash if it is a single letter and with two
        // otherwise. So -x stays -x, but -foo is reported as --foo.
        line.complaint = unknown.isEmpty()
                             ? parser.errorText()
                             : QStringLiteral("知らないオプションです: %1")
                                   .arg((unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"))
                                        + unknown.first());
        return line;
    }
    if (parser.isSet(help)) {
        line.action = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        line.action = Action::ShowVersion;
    } else if (parser.positionalArguments().size() > 1) {
        // Two or more picture names are refused; with none, picture stays empty and the action
        // stays Play.
        line.action = Action::Wrong;
        line.complaint = QStringLiteral("画像ファイルは 1 つだけ指定できます");
    } else if (!parser.positionalArguments().isEmpty()) {
        line.picture = parser.positionalArguments().constFirst();
    }
    return line;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "使い方: luminata [オプション] [画像ファイル]\n"
        "ルミナータ: 絵をならべ直すスライドパズルです。\n"
        "画像ファイルを指定すると、その絵でパズルを始めます。\n"
        "\n"
        "オプション:\n"
        "  -h, --help     この説明を表示して終了します\n"
        "  -v, --version  バージョンを表示して終了します\n");
}

QString CommandLine::version()
{
    return QStringLiteral("ルミナータ Ver %1\n").arg(QLatin1String(platform::ProgramVersion));
}
