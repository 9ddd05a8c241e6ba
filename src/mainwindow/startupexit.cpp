// The main window's start-up and exit: the kept position, the first board, the position saved.
#include "form1.h"

#include "widgets/imageview.h"
#include "decoder/words.h"
#include "picture/pictureloader.h"
#include "platform/programfolder.h"
#include "platform/settingsstore.h"
#include "platform/terminaltext.h"
#include "platform/units.h"
#include "windowposition.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

using platform::twipsToPixels;

namespace {

float storedEdge(const platform::SettingsStore &store, const QString &key)
{
    const QString text = store.read(Form1::SettingsSection, key,
                                     windowposition::formatTwips(windowposition::DefaultTwips));
    // A value that is no usable number would stop every start; the default serves instead.
    return windowposition::parseTwips(text).value_or(windowposition::DefaultTwips);
}

} // namespace

QImage Form1::loadDefaultPicture() const
{
    const QString path = platform::joinPlain(programFolder_, DefaultPictureName);
    const picture::LoadedPicture loaded = picture::PictureLoader::load(path, neededPictureSize());
    if (!loaded.ok())
        throw StartUpError(QStringLiteral("既定の画像を読み込めません: %1")
                               .arg(decoder::loadWords(path, loaded)).toStdString());
    return loaded.picture;
}

void Form1::StartUp()
{
    const platform::SettingsStore store(Title);
    const float top = storedEdge(store, QStringLiteral("Top"));
    const float left = storedEdge(store, QStringLiteral("Left"));
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QRect primary = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    move(windowposition::reachable(QPoint(twipsToPixels(left), twipsToPixels(top)), width(),
                                   screens, primary));

    board_.CaptureHome();
    // Decoded once: the preview shows it, and the clipper cuts the same picture.
    EndImage->setPicture(loadDefaultPicture());
    Pict.setPicture(EndImage->picture());
    board_.CutPieces();
    board_.Model.HoleCol = board::SolvedHoleCol;
    board_.Model.HoleRow = board::SolvedHoleRow;
}

void Form1::ExitCommand()
{
    if (ending_)
        return;
    ending_ = true;
    // A picture still decoding is given up: its helper ends now, not with the program.
    decoder_.cancel();
    int code = 0;
    // Wayland does not tell where the window is: the position stored on X11 stays as it was.
    if (windowposition::positionKnown(QGuiApplication::platformName())) {
        try {
            platform::SettingsStore store(Title);
            const QPoint position = frameGeometry().topLeft();
            store.write(SettingsSection, QStringLiteral("Top"),
                        windowposition::formatTwips(float(platform::fromPixels(position.y(), platform::ScaleMode::Twips))));
            store.write(SettingsSection, QStringLiteral("Left"),
                        windowposition::formatTwips(float(platform::fromPixels(position.x(), platform::ScaleMode::Twips))));
            store.flush();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s: ウィンドウの位置を保存できません: %s\n", Title.toUtf8().constData(),
                         platform::terminalText(QString::fromLocal8Bit(error.what())).constData());
            code = 1;
        }
    }
    endProgram_(code);
}
