#pragma once

#include "form1.h"
#include "widgets/piecebox.h"
#include "scriptedrandom.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// A started main window on the default picture of the build, with a scripted random source
// and a program end that is only recorded.
struct FormFixture
{
    ScriptedRandom random;
    std::unique_ptr<Form1> form;
    QList<int> endCodes;

    explicit FormFixture(const QString &folder = QStringLiteral(LUMINATA_BUILD_DIR), bool start = true)
    {
        form = std::make_unique<Form1>(folder);
        form->setRandomSource(&random);
        form->setProgramEnd([this](int code) { endCodes << code; });
        if (start)
            form->StartUp();
    }

    QPoint boxAt(int k) const { return form->piece(k)->pos(); }

    // LoadPictureCommand, then the wait for the load it started to end, whatever the dialog
    // answered.
    void loadPicture()
    {
        QSignalSpy finished(form.get(), &Form1::pictureLoadFinished);
        form->LoadPictureCommand();
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 60000));
    }
    void waitForLoad()
    {
        QVERIFY(QTest::qWaitFor([this] { return !form->loadingPicture(); }, 60000));
    }
};

// The settings file the program reads and writes, for the tests to look at directly.
inline QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/ルミナータ.conf");
}

inline void writeSettings(const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        qFatal("cannot write the settings file %s", qPrintable(file.fileName()));
}

inline void removeSettings()
{
    QFile::remove(settingsFile());
}
