// Loading a picture onto the board: from the open dialog, the command line or a drop, always
// through the decoding helper, and all or nothing.
#include "form1.h"

#include "decoder/words.h"
#include "platform/inputhold.h"
#include "widgets/imageview.h"
#include "platform/terminaltext.h"
#include "picture/sizes.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

QSize Form1::neededPictureSize() const
{
    const QRect preview = EndImage->contentsRect();
    const QRect piece = Pic[0]->contentsRect();
    const int width = std::max(preview.width(), piece.width() * board::GridSide);
    const int height = std::max(preview.height(), piece.height() * board::GridSide);
    return picture::toDevicePixels(QSizeF(width, height), devicePixelRatioF());
}

void Form1::LoadPictureCommand()
{
    if (choosing_ || decoder_.decoding())
        return; // the dialog is open, or a picture decodes: input is held meanwhile anyway
    choosing_ = true;
    // The helper starts while the player chooses, so that it is ready when the choice is made.
    decoder_.prepare();
    chooser_->chooseFileToOpen(this, [this](std::optional<QString> chosen) {
        choosing_ = false;
        if (!chosen) {
            emit pictureLoadFinished(false); // cancelled: the board the player has stays
            return;
        }
        LoadPictureFile(*chosen);
    });
}

void Form1::LoadPictureFile(const QString &path)
{
    // Input is held while a picture decodes, so nothing can ask for a second one; a drop or a
    // call that comes anyway is ignored rather than queued.
    if (decoder_.decoding())
        return;
    hold_ = std::make_unique<platform::InputHold>([this] { decoder_.cancel(); });
    // Decoded and checked in full before anything on screen changes, so a bad file leaves
    // everything as it was.
    decoder_.start(path, neededPictureSize());
}

void Form1::showDecodedPicture(const decoder::DecodeResult &loaded)
{
    hold_.reset();
    if (!loaded.ok()) {
        // No message on screen; one line for whoever started the program from a terminal.
        std::fprintf(stderr, "%s: %s\n", Title.toUtf8().constData(), platform::terminalText(decoder::failureWordsWithFile(loaded.failure)).constData());
        emit pictureLoadFinished(false);
        return;
    }
    bool cut = false;
    try {
        EndImage->setPicture(loaded.picture);
        Pict.setPicture(EndImage->picture());
        board_.ResetLayout();
        board_.CutPieces();
        cut = true;
    } catch (const std::exception &) {
        // Silent by design: the command ends at its first failure, and what was done stays.
    }
    emit pictureLoadFinished(cut);
}

namespace {

// The local file a drag carries first, if it is one; folders, remote addresses and text are not.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return QString();
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return QString();
    const QFileInfo info(url.toLocalFile());
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
    // A helper starts while the player still holds the picture over the window.
    if (event->isAccepted())
        decoder_.prepare();
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    // Under the modal version window the main window takes nothing, drops included.
    if (!QApplication::activeModalWidget() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (QApplication::activeModalWidget() || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // After the drop has been answered, so that the program it came from is not kept waiting.
    QTimer::singleShot(0, this, [this, path] { LoadPictureFile(path); });
}
