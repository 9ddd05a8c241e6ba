/*
 * Shows a picture and its size beside the open dialog for the file the player highlights. A
 * selection is held back by the settle timer, so only a file that stays highlighted is sent to the
 * source. The source answers later through ready(). Each answer is kept under a key of path, size
 * and modification time, so the same unchanged file shows again without a new request. file_ names
 * the one file whose answer may still be displayed; clearing it makes late answers go unseen.
 */
#include "filepreview.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace platform {

FilePreview::FilePreview(PreviewSource *source, QWidget *parent)
    : QWidget(parent), source_(source), picture_(new QLabel(this)), caption_(new QLabel(this))
{
    setObjectName(QStringLiteral("preview"));
    // As a child of the preview, the source is deleted with it.
    source_->setParent(this);
    picture_->setObjectName(QStringLiteral("previewPicture"));
    picture_->setFixedSize(Area);
    picture_->setAlignment(Qt::AlignCenter);
    caption_->setObjectName(QStringLiteral("previewCaption"));
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setWordWrap(true);
    caption_->setFixedWidth(Area.width());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(caption_);
    layout->addStretch();

    settle_.setSingleShot(true);
    settle_.setInterval(SettleMilliseconds);
    // Single shot and restarted by every select(), so moving quickly through a folder requests
    // only the file the player stops on.
    connect(&settle_, &QTimer::timeout, this, &FilePreview::requestPending);
    connect(source_, &PreviewSource::ready, this, [this](const QString &path, const PreviewResult &result) {
        // Kept even when the player has moved on, so coming back to that file needs no new
        // request; only the file still selected is shown.
        kept_.insert(cacheKey(path), new PreviewResult(result));
        if (path == file_)
            display(result);
    });
}

void FilePreview::attachTo(QFileDialog *dialog)
{
    // Once parented to the dialog, the preview is deleted with it; the owner deletes an unattached
    // preview itself.
    setParent(dialog);
    // Qt's own dialog lays itself out on a grid: the preview takes a column of its own to the
    // right of the list.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(this, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    // Fires for each entry the player highlights, folders included.
    connect(dialog, &QFileDialog::currentChanged, this, &FilePreview::select);
    // Nothing is made for a closed dialog.
    connect(dialog, &QDialog::finished, this, [this] {
        // Stopping the timer and the source before clearing file_ keeps a pending or late answer
        // off a dialog that is no longer shown.
        settle_.stop();
        source_->stop();
        file_.clear();
        clear();
    });
}

QString FilePreview::caption() const
{
    return caption_->text();
}

bool FilePreview::showsPicture() const
{
    return !picture_->pixmap().isNull();
}

QString FilePreview::cacheKey(const QString &path) const
{
    // A file changed since its preview was made is another file.
    const QFileInfo info(path);
    // For example "/a/b.png|52341|1700000000000": the same path after a save gets a new key, so a
    // stale preview is never found.
    return QStringLiteral("%1|%2|%3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

void FilePreview::select(const QString &path)
{
    settle_.stop();
    source_->stop();
    // Folders and paths that no longer exist show an empty preview.
    if (!QFileInfo(path).isFile()) {
        file_.clear();
        clear();
        return;
    }
    file_ = path;
    // An unchanged file seen before is shown at once, with no timer or request.
    if (const PreviewResult *kept = kept_.object(cacheKey(path))) {
        display(*kept);
        return;
    }
    // The ellipsis stands in until the settle timer runs out and the source answers.
    clear(QStringLiteral("…"));
    settle_.start();
}

void FilePreview::requestPending()
{
    // A folder selected or the dialog closed in the meantime leaves nothing to ask for.
    if (file_.isEmpty())
        return;
    // Sharp on a dense screen: as many device pixels as the area has.
    const qreal ratio = devicePixelRatioF();
    // Rounded up, like toDevicePixels: an area of 160 × 120 at ratio 1.25 asks for 200 × 150.
    source_->request(file_, QSize(int(std::ceil(Area.width() * ratio)), int(std::ceil(Area.height() * ratio))));
}

void FilePreview::display(const PreviewResult &result)
{
    if (result.picture.isNull()) {
        // No picture: the fixed notice, with the source's refusal on a second line when it gives
        // one.
        clear(result.refusal.isEmpty() ? QStringLiteral("プレビューできません")
                                       : QStringLiteral("プレビューできません\n%1").arg(result.refusal));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Fitted inside the area at device resolution, keeping its aspect, so a wide picture leaves
    // bands above and below.
    QPixmap pixmap = QPixmap::fromImage(result.picture.scaled(
        QSize(int(Area.width() * ratio), int(Area.height() * ratio)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    picture_->setPixmap(pixmap);
    // The source may hand on a reduced picture, so the caption prefers the file's full size when
    // it is known.
    const QSize full = result.fullSize.isValid() ? result.fullSize : result.picture.size();
    QString text = QStringLiteral("%1 × %2").arg(full.width()).arg(full.height());
    if (!result.kind.isEmpty())
        text += QStringLiteral(" ・ ") + result.kind;
    caption_->setText(text);
}

void FilePreview::clear(const QString &caption)
{
    picture_->clear();
    caption_->setText(caption);
}

} // namespace platform
