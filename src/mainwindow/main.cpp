#include "form1.h"

#include "platform/fonts.h"
#include "platform/programfolder.h"
#include "platform/translations.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Without a display Qt would abort with a long message; say it in one line instead.
bool chooseWindowSystem()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true; // the user's choice
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        std::fputs("ルミナータ: no display to open the window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n", stderr);
        return false;
    }
    // Wayland does not let a program place its own window; XWayland does, and the window
    // is meant to come back where it was left.
    if (x11)
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!chooseWindowSystem())
        return 2;
    QApplication app(argc, argv);
    platform::installQtTranslations(app);
    app.setFont(platform::japaneseGothic(QApplication::font(), 9));

    Form1 window(platform::programFolder());
    try {
        window.StartUp();
    } catch (const std::exception &error) {
        const QString message = QString::fromStdString(error.what());
        std::fprintf(stderr, "%s: %s\n", qPrintable(Form1::Title), qPrintable(message));
        QMessageBox::critical(nullptr, Form1::Title, message);
        return 1;
    }
    window.show();
    return app.exec();
}
