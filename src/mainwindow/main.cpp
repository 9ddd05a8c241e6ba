#include "commandline.h"
#include "form1.h"

#include "platform/fonts.h"
#include "platform/programfolder.h"
#include "platform/terminaltext.h"
#include "platform/translations.h"
#include "platform/windowsystem.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include <unistd.h>

namespace {

// Without a display Qt would abort with a long message; say it in one line instead.
bool chooseWindowSystem()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true; // the user's choice
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        std::fputs("ルミナータ: ウィンドウを開く画面がありません（DISPLAY も WAYLAND_DISPLAY も"
                   "設定されていません）\n", stderr);
        return false;
    }
    // Wayland does not let a program place its own window; XWayland does, and the window
    // is meant to come back where it was left.
    qputenv("QT_QPA_PLATFORM", x11 ? "xcb" : "wayland");
    return true;
}

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before any window system is needed: --help and --version work anywhere.
    const CommandLine line = CommandLine::parse(arguments(argc, argv));
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(CommandLine::version()), stdout);
        return 0;
    case CommandLine::Action::Wrong:
        std::fprintf(stderr, "luminata: %s\n\n%s", platform::terminalText(line.complaint).constData(),
                     CommandLine::usage().toUtf8().constData());
        return 2;
    case CommandLine::Action::Play:
        break;
    }

    if (!chooseWindowSystem())
        return 2;
    // A picture named on the command line: its helper starts before anything of Qt, with only
    // its format's decoder, and the decode while the window builds and shows.
    const QString folder = platform::programFolder();
    if (!line.picture.isEmpty())
        decoder::DecodeProcess::startEarly(platform::joinPlain(folder, Form1::DecoderName), line.picture);
    QApplication app(argc, argv);
    platform::installQtTranslations(app);
    app.setFont(platform::japaneseGothic(QApplication::font(), 9));

    Form1 window(folder, line.picture);
    try {
        window.StartUp();
    } catch (const std::exception &error) {
        const QString message = QString::fromStdString(error.what());
        std::fprintf(stderr, "%s: %s\n", Form1::Title.toUtf8().constData(), platform::terminalText(message).constData());
        QMessageBox::critical(nullptr, Form1::Title, message);
        return 1;
    }
    window.show();
    const int code = app.exec();
    if (platform::isWayland(QGuiApplication::platformName())) {
        // Qt's Wayland client can wait for ever while it closes its display connection (its
        // event thread stays blocked reading the socket). The settings are on disk by now and
        // the decoding helper dies with the game, so a Wayland run ends here.
        std::fflush(nullptr);
        _exit(code);
    }
    return code;
}
