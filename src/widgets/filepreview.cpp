#include "filepreview.h"

#include "picture/sizes.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace widgets {

FilePreview::FilePreview(PreviewSource *source, QWidget *parent)
    : QWidget(parent), source_(source), picture_(new QLabel(this)), caption_(new QLabel(this))
{
    setObjectName(QStringLiteral("preview"));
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
    connect(&settle_, &QTimer::timeout, this, &FilePreview::requestPending);
    connect(source_, &PreviewSource::ready, this, [this](const QString &path, const PreviewResult &result) {
        kept_.insert(cacheKey(path), new PreviewResult(result));
        if (path == file_)
            display(result);
    });
}

void FilePreview::attachTo(QFileDialog *dialog)
{
    setParent(dialog);
    // Qt's own dialog lays itself out on a grid: the preview takes a column of its own to the
    // right of the list.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(this, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    dialog_ = dialog;
    // The dialog's own name field and list, by the names Qt gives them. Its currentChanged alone
    // misses a selection made by typing, completing a name or going back to a folder.
    nameField_ = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
        selection_ = list->selectionModel(); // the detail view shares it
    if (nameField_ && selection_) {
        const auto follow = [this] { followDialog(); };
        connect(selection_, &QItemSelectionModel::selectionChanged, this, follow);
        connect(selection_, &QItemSelectionModel::currentChanged, this, follow);
        connect(nameField_, &QLineEdit::textChanged, this, follow);
        connect(dialog, &QFileDialog::directoryEntered, this, follow);
    } else {
        connect(dialog, &QFileDialog::currentChanged, this, &FilePreview::select);
    }
    // Nothing is made for a closed dialog.
    connect(dialog, &QDialog::finished, this, [this] {
        settle_.stop();
        source_->stop();
        file_.clear();
        clear();
    });
}

void FilePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The dialog opens again on the file chosen last, which changed nothing it would announce.
    if (dialog_)
        followDialog();
}

void FilePreview::followDialog()
{
    const QString chosen = dialogChoice();
    // The same file again (the dialog announces one change several ways): the preview on its
    // way is not started over.
    if (!chosen.isEmpty() && chosen == file_)
        return;
    select(chosen);
}

QString FilePreview::dialogChoice() const
{
    if (!dialog_ || !nameField_ || !selection_)
        return QString();
    const QModelIndexList rows = selection_->selectedRows();
    if (rows.size() != 1)
        return QString();
    const QString selected = rows.constFirst().data(QFileSystemModel::FilePathRole).toString();
    const QFileInfo file(selected);
    if (selected.isEmpty() || !file.isFile())
        return QString();
    // A typed name that matches no file can leave the list's selection where it was: the preview
    // then shows nothing rather than a file the name field does not name.
    QString typed = nameField_->text();
    if (typed.isEmpty())
        return QString();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    const QFileInfo named(QDir::cleanPath(dialog_->directory().absoluteFilePath(typed)));
    if (named.absoluteFilePath() != file.absoluteFilePath()
        && named.canonicalFilePath() != file.canonicalFilePath())
        return QString();
    return selected;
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
    return QStringLiteral("%1|%2|%3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

void FilePreview::select(const QString &path)
{
    settle_.stop();
    source_->stop();
    if (!QFileInfo(path).isFile()) {
        file_.clear();
        clear();
        return;
    }
    file_ = path;
    if (const PreviewResult *kept = kept_.object(cacheKey(path))) {
        display(*kept);
        return;
    }
    clear(QStringLiteral("…"));
    settle_.start();
}

void FilePreview::requestPending()
{
    if (file_.isEmpty())
        return;
    // Sharp on a dense screen: as many device pixels as the area has.
    const qreal ratio = devicePixelRatioF();
    source_->request(file_, picture::toDevicePixels(Area, ratio));
}

void FilePreview::display(const PreviewResult &result)
{
    if (result.picture.isNull()) {
        clear(result.refusal.isEmpty() ? QStringLiteral("プレビューできません")
                                       : QStringLiteral("プレビューできません\n%1").arg(result.refusal));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        result.picture.scaled(picture::toDevicePixels(Area, ratio), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    picture_->setPixmap(pixmap);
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

} // namespace widgets
