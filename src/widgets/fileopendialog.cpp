#include "fileopendialog.h"

#include "platform/settingsstore.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace widgets {

const QString FileOpenDialog::LayoutSection = QStringLiteral("OpenDialog");

namespace {

const QString WidthKey = QStringLiteral("Width");
const QString HeightKey = QStringLiteral("Height");
const QString ViewKey = QStringLiteral("View");
const QString SortColumnKey = QStringLiteral("SortColumn");
const QString SortOrderKey = QStringLiteral("SortOrder");
const QString ListView = QStringLiteral("List");
const QString DetailView = QStringLiteral("Detail");
const QString Ascending = QStringLiteral("Ascending");
const QString Descending = QStringLiteral("Descending");
// Sides outside these are no dialog's: the value is damaged.
constexpr int SmallestSide = 100;
constexpr int LargestSide = 32767;

// A stored whole number, trusted only as plain decimal digits within [low, high].
std::optional<int> storedNumber(const platform::SettingsStore &store, const QString &key, int low, int high)
{
    const QString text = store.read(FileOpenDialog::LayoutSection, key, QString());
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The dialog's detail view, by the name Qt gives it; its header sorts both views.
QTreeView *detailView(QFileDialog *dialog)
{
    return dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
}

// Wide enough for the widest size the list writes (a size just short of the next unit, in the
// system's locale as the list writes it), where Qt's own width cuts "963.41 KiB" short.
int sizeColumnWidth(const QTreeView *view)
{
    const QLocale locale = QLocale::system();
    int widest = 0;
    for (const qint64 bytes : {qint64(1023), (qint64(1) << 20) - 1, (qint64(1) << 30) - 1, (qint64(1) << 40) - 1})
        widest = std::max(widest, view->fontMetrics().horizontalAdvance(locale.formattedDataSize(bytes)));
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return std::max(widest + 4 * margin, view->header()->sectionSizeHint(1));
}

// Runs 'act' when 'watched' is next shown, before it is on screen, and only then.
class OnNextShow : public QObject
{
public:
    OnNextShow(QObject *watched, std::function<void()> act) : QObject(watched), act_(std::move(act))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            act_();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> act_;
};

// "*.jpg" -> "*.[jJ][pP][gG]": the dialog compares names case-sensitively on Linux.
QString eitherCase(const QString &pattern)
{
    QString result;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

} // namespace

FileOpenDialog::FileOpenDialog(const QString &title, const QString &filter)
    : title_(title), nameFilters_(nameFilters(filter))
{
}

FileOpenDialog::~FileOpenDialog()
{
    storePendingLayout();
    delete dialog_.data(); // and the preview with it, once attached
    if (preview_ && !preview_->parent())
        delete preview_.data();
}

QStringList FileOpenDialog::nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        const QStringList listed = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &pattern : listed) {
            patterns << eitherCase(pattern);
            if (pattern.compare(QLatin1String("*.jpg"), Qt::CaseInsensitive) == 0
                && !listed.contains(QLatin1String("*.jpeg"), Qt::CaseInsensitive))
                patterns << eitherCase(QStringLiteral("*.jpeg"));
        }
        result << parts[i] + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QString FileOpenDialog::firstFolder()
{
    // The user's pictures folder (XDG_PICTURES_DIR), where photos are; else the home folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void FileOpenDialog::chooseFileToOpen(QWidget *parent, Answer done)
{
    if (dialog_ && dialog_->isVisible()) {
        QTimer::singleShot(0, dialog_, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    if (!dialog_) {
        dialog_ = new QFileDialog(parent, title_);
        // Qt's own dialog everywhere: the same filters, titles and behaviour on every desktop.
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog_->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setNameFilters(nameFilters_);
        // Entry 1 at the first opening; afterwards the entry the player chose last stays, as
        // the dialog is one object for the run.
        dialog_->selectNameFilter(nameFilters_.value(0));
        dialog_->setDirectory(firstFolder());
        if (preview_)
            preview_->attachTo(dialog_);
        if (auto *details = detailView(dialog_))
            details->header()->resizeSection(1, sizeColumnWidth(details));
        if (!restoreLayout()) {
            dialog_->resize(FirstSize);
            // Only laid out it tells how much room the list has beside the sidebar and preview.
            new OnNextShow(dialog_, [this] { fitFirstOpening(); });
        }
    }
    bringWithinScreen(parent);
    if (!lastChosen_.isEmpty())
        dialog_->selectFile(lastChosen_);
    // Modal to the whole program; the answer comes by finished(), and no event loop is nested
    // in the caller's.
    dialog_->setWindowModality(Qt::ApplicationModal);
    QObject::disconnect(answer_);
    answer_ = QObject::connect(dialog_, &QDialog::finished, dialog_, [this, done = std::move(done)](int result) mutable {
        const Answer answer = std::move(done);
        QObject::disconnect(answer_);
        layoutToStore_ = true;
        QTimer::singleShot(StoreDelayMilliseconds, dialog_, [this] { storePendingLayout(); });
        // Enter typed while the name completer's list is open accepts the dialog but can leave
        // the list on screen, holding the keyboard; it must go with the dialog.
        for (QCompleter *completer : dialog_->findChildren<QCompleter *>())
            completer->popup()->hide();
        if (result != QDialog::Accepted || dialog_->selectedFiles().isEmpty()) {
            answer(std::nullopt);
            return;
        }
        lastChosen_ = dialog_->selectedFiles().constFirst();
        answer(lastChosen_);
    });
    dialog_->show();
}

bool FileOpenDialog::restoreLayout()
{
    // Detail view sorted by name unless this program kept another: Qt's own dialog brings back
    // whatever any Qt program left in Qt's shared settings.
    dialog_->setViewMode(QFileDialog::Detail);
    QHeaderView *header = detailView(dialog_) ? detailView(dialog_)->header() : nullptr;
    if (header)
        header->setSortIndicator(0, Qt::AscendingOrder);
    if (application_.isEmpty())
        return false;
    // Each value on its own: a damaged one is ignored, and overwritten at the next close.
    const platform::SettingsStore store(application_);
    if (store.read(LayoutSection, ViewKey, QString()) == ListView)
        dialog_->setViewMode(QFileDialog::List);
    if (header) {
        if (const auto column = storedNumber(store, SortColumnKey, 0, header->count() - 1)) {
            const bool descending = store.read(LayoutSection, SortOrderKey, QString()) == Descending;
            header->setSortIndicator(*column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
    const auto width = storedNumber(store, WidthKey, SmallestSide, LargestSide);
    const auto height = storedNumber(store, HeightKey, SmallestSide, LargestSide);
    if (!width || !height)
        return false;
    dialog_->resize(*width, *height);
    return true;
}

void FileOpenDialog::storePendingLayout()
{
    if (!layoutToStore_)
        return;
    layoutToStore_ = false;
    storeLayout();
}

void FileOpenDialog::storeLayout() const
{
    if (application_.isEmpty() || !dialog_)
        return;
    platform::SettingsStore store(application_);
    store.write(LayoutSection, WidthKey, QString::number(dialog_->width()));
    store.write(LayoutSection, HeightKey, QString::number(dialog_->height()));
    store.write(LayoutSection, ViewKey, dialog_->viewMode() == QFileDialog::List ? ListView : DetailView);
    if (const QTreeView *details = detailView(dialog_)) {
        const QHeaderView *header = details->header();
        if (header->sortIndicatorSection() >= 0 && header->sortIndicatorSection() < header->count()) {
            store.write(LayoutSection, SortColumnKey, QString::number(header->sortIndicatorSection()));
            store.write(LayoutSection, SortOrderKey,
                        header->sortIndicatorOrder() == Qt::DescendingOrder ? Descending : Ascending);
        }
    }
    try {
        store.flush();
    } catch (const std::runtime_error &) {
        // A layout that cannot be kept is no reason to trouble the player: the next run opens
        // the dialog as the first did.
    }
}

QSize FileOpenDialog::roomOnScreen(QWidget *parent) const
{
    QWidget *window = parent ? parent->window() : nullptr;
    // The screen QDialog centres the dialog on.
    QScreen *screen = window ? window->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(LargestSide, LargestSide);
    QSize room = screen->availableGeometry().size();
    // The window manager frames the dialog as it frames the window it opens over.
    if (window && window->isVisible())
        room -= window->frameGeometry().size() - window->size();
    return room.expandedTo(QSize(SmallestSide, SmallestSide));
}

void FileOpenDialog::bringWithinScreen(QWidget *parent)
{
    room_ = roomOnScreen(parent);
    dialog_->resize(dialog_->size().boundedTo(room_));
}

void FileOpenDialog::fitFirstOpening()
{
    QTreeView *details = dialog_ ? detailView(dialog_) : nullptr;
    if (!details || !details->isVisible())
        return;
    QHeaderView *header = details->header();
    const QScrollBar *bar = details->verticalScrollBar();
    // Counting the scroll bar that a long folder brings.
    const int room = details->viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width());
    const int needed = header->sectionSize(0) + header->sectionSize(1);
    const int before = dialog_->width();
    const int width = std::min(before + needed - room, std::max(room_.width(), before));
    if (width > before) {
        // Still centred where QDialog put it.
        QRect geometry = dialog_->geometry();
        geometry.moveLeft(geometry.left() - (width - geometry.width()) / 2);
        geometry.setWidth(width);
        if (const QScreen *screen = dialog_->screen())
            geometry.moveLeft(std::max(geometry.left(), screen->availableGeometry().left()));
        dialog_->setGeometry(geometry);
    }
    // A screen too small for that: the name column gives up what Qt's generous width (26 w's)
    // has to spare.
    const int shortfall = needed - room - std::max(0, width - before);
    if (shortfall > 0)
        header->resizeSection(0, std::max(header->sectionSize(0) - shortfall, header->sectionSize(0) / 2));
}

} // namespace widgets
