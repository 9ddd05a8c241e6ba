#include "pictureloading.h"

#include "settingsfile.h"

#include "platform/inputhold.h"
#include "widgets/fileopendialog.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace {

const QString OpenTitle = QStringLiteral("画像を開く");
const QString OpenFilter = QStringLiteral(
    "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif");
// After the designed entries: every format the game reads (photos from phones among them), and
// any file at all.
const QString AddedFilter = QStringLiteral(
    "全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)"
    "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif;*.jxl"
    "|全てのファイル(*.*)|*");

std::unique_ptr<widgets::FileOpenDialog> openDialog(HelperPreview *preview)
{
    auto dialog = std::make_unique<widgets::FileOpenDialog>(OpenTitle, OpenFilter + QLatin1Char('|') + AddedFilter);
    dialog->setPreview(new widgets::FilePreview(preview));
    dialog->keepLayoutIn(SettingsFile);
    return dialog;
}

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

PictureLoading::PictureLoading(QWidget *window, const QString &helperProgram, std::function<QSize()> neededSize)
    : window_(window), neededSize_(std::move(neededSize)), decoder_(helperProgram),
      preview_(new HelperPreview(helperProgram, neededSize_)), chooser_(openDialog(preview_))
{
    connect(&decoder_, &decoder::DecodeProcess::finished, this, [this](const decoder::DecodeResult &result) {
        hold_.reset();
        emit decoded(result);
    });
    window_->setAcceptDrops(true);
    window_->installEventFilter(this);
}

PictureLoading::~PictureLoading()
{
    // The helper goes before the hold on input does.
    decoder_.cancel();
}

void PictureLoading::choose()
{
    if (choosing_ || decoder_.decoding())
        return; // the dialog is open, or a picture decodes: input is held meanwhile anyway
    choosing_ = true;
    // The helper starts while the player chooses, so that it is ready when the choice is made.
    decoder_.prepare();
    chooser_->chooseFileToOpen(window_, [this](std::optional<QString> chosen) {
        choosing_ = false;
        if (!chosen) {
            emit nothingChosen();
            return;
        }
        load(*chosen);
    });
}

void PictureLoading::load(const QString &path)
{
    // Input is held while a picture decodes, so nothing can ask for a second one; a drop or a
    // call that comes anyway is ignored rather than queued.
    if (decoder_.decoding() || handingOver_)
        return;
    if (preview_) {
        if (std::optional<decoder::DecodeResult> kept = preview_->keptFor(path, neededSize_())) {
            // The dialog's preview was decoded from this very file, at the board's size.
            handingOver_ = true;
            QTimer::singleShot(0, this, [this, picture = std::move(*kept)] {
                handingOver_ = false;
                emit decoded(picture);
            });
            return;
        }
    }
    hold_ = std::make_unique<platform::InputHold>([this] { decoder_.cancel(); });
    // Decoded and checked in full before anything on screen changes, so a bad file leaves
    // everything as it was.
    decoder_.start(path, neededSize_());
}

void PictureLoading::cancel()
{
    decoder_.cancel();
}

bool PictureLoading::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Under the modal version window the main window takes nothing, drops included.
        if (!QApplication::activeModalWidget() && !droppedFile(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        // A helper starts while the player still holds the picture over the window.
        if (event->type() == QEvent::DragEnter && drag->isAccepted())
            decoder_.prepare();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = droppedFile(drop->mimeData());
        if (QApplication::activeModalWidget() || path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // After the drop has been answered, so that the program it came from is not kept waiting.
        QTimer::singleShot(0, this, [this, path] { load(path); });
        return true;
    }
    default:
        return false;
    }
}
