#include "fixturepictures.h"
#include "widgets/fileopendialog.h"
#include "widgets/filepreview.h"
#include "platform/settingsstore.h"
#include "platform/translations.h"
#include "modalwindows.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

using widgets::FileOpenDialog;

namespace {

const QString Filter = QStringLiteral(
    "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif");
// What the game adds after the designed entries.
const QString Added = QStringLiteral(
    "|全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)"
    "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif;*.jxl|全てのファイル(*.*)|*");

// Whose settings store keeps the dialog's layout here.
const QString App = QStringLiteral("ルミナータ");

// What the dialog shows of its layout: size, view and sort order.
struct Layout
{
    QSize size;
    QFileDialog::ViewMode view = QFileDialog::Detail;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

QHeaderView *sortHeader(QFileDialog *dialog)
{
    auto *details = dialog->findChild<QTreeView *>("treeView");
    return details ? details->header() : nullptr;
}

Layout layoutOf(QFileDialog *dialog)
{
    Layout layout{dialog->size(), dialog->viewMode()};
    if (QHeaderView *header = sortHeader(dialog)) {
        layout.sortColumn = header->sortIndicatorSection();
        layout.sortOrder = header->sortIndicatorOrder();
    }
    return layout;
}

// Opens the dialog of 'chooser', does 'act' in it and cancels it.
void openAndCancel(FileOpenDialog &chooser, const std::function<void(QFileDialog *)> &act)
{
    QCOMPARE(chooseWith(chooser, [&act](QFileDialog *dialog) {
        const auto closeAtEnd = qScopeGuard([dialog] { dialog->reject(); });
        act(dialog);
    }), std::nullopt);
}

// A preview that takes its room beside the list and makes nothing.
class NoPictures : public widgets::PreviewSource
{
public:
    void request(const QString &, QSize) override {}
    void stop() override {}
};

std::unique_ptr<FileOpenDialog> keepingChooser()
{
    auto chooser = std::make_unique<FileOpenDialog>(QStringLiteral("画像を開く"), Filter);
    chooser->keepLayoutIn(App);
    return chooser;
}

QStringList comboEntries(QFileDialog *dialog)
{
    QStringList entries;
    if (auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo"))
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
    return entries;
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void filtersMatchEitherCaseAndJpeg();
    void typedPathIsChosenAndRemembered();
    void cancelChoosesNothing();
    void speaksJapaneseOnAJapaneseDesktop();
    void addedEntriesFollowTheDesignedOnes();
    void theLastChosenEntryStays();
    void firstOpensInThePicturesFolder();
    void theFirstOpeningShowsNamesAndSizesWhole_data();
    void theFirstOpeningShowsNamesAndSizesWhole();
    void theLayoutIsKept_data();
    void theLayoutIsKept();
    void aStoredLayoutIsChecked_data();
    void aStoredLayoutIsChecked();
};

void TestFileDialog::init()
{
    // Each test starts as a first run, with a window position stored as the main window keeps it.
    QFile::remove(platform::SettingsStore(App).fileName());
    QFile::remove(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
    platform::SettingsStore store(App);
    store.write("Setting", "Top", "1500");
    store.write("Setting", "Left", "2500");
    store.flush();
}

void TestFileDialog::filtersMatchEitherCaseAndJpeg()
{
    const QStringList filters = FileOpenDialog::nameFilters(Filter);
    QCOMPARE(filters.size(), 4);
    QCOMPARE(filters[0], "全ての画像(BMP,JPG,GIF) (*.[bB][mM][pP] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] *.[gG][iI][fF])");
    QCOMPARE(filters[1], "ﾋﾞｯﾄﾏｯﾌﾟ(BMP) (*.[bB][mM][pP])");
    QCOMPARE(filters[2], "ｼﾞｪｲﾍﾟｸﾞ(JPG) (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])");
    QCOMPARE(filters[3], "ｼﾞﾌ(GIF) (*.[gG][iI][fF])");
    for (const char *name : {"PHOTO.JPG", "a.jpeg", "b.Bmp", "c.gif"})
        QVERIFY(QDir::match(QStringLiteral("*.[bB][mM][pP] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] *.[gG][iI][fF]"), QString::fromLatin1(name)));
}

void TestFileDialog::typedPathIsChosenAndRemembered()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("写真.JPG");
    QVERIFY(fixtures::nineColours(9, 9).save(path, "JPG"));

    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
    QString title, filter;
    QStringList shownFilters;
    QCOMPARE(chooseWith(chooser, [&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        if (auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo"))
            for (int i = 0; i < combo->count(); ++i)
                shownFilters << combo->itemText(i);
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    }), std::optional<QString>(path));
    QCOMPARE(title, "画像を開く");
    QVERIFY(filter.startsWith("全ての画像(BMP,JPG,GIF)"));
    // Shown as written, without the pattern lists.
    QCOMPARE(shownFilters, QStringList({"全ての画像(BMP,JPG,GIF)", "ﾋﾞｯﾄﾏｯﾌﾟ(BMP)", "ｼﾞｪｲﾍﾟｸﾞ(JPG)", "ｼﾞﾌ(GIF)"}));

    QStringList selectedAtSecondOpening;
    QCOMPARE(chooseWith(chooser, [&](QFileDialog *dialog) {
        selectedAtSecondOpening = dialog->selectedFiles();
        dialog->reject();
    }), std::nullopt);
    QCOMPARE(selectedAtSecondOpening, QStringList{path});
}

void TestFileDialog::cancelChoosesNothing()
{
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
    QCOMPARE(chooseWith(chooser, [](QFileDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }), std::nullopt);
}

void TestFileDialog::speaksJapaneseOnAJapaneseDesktop()
{
    QVERIFY(platform::installQtTranslations(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)));
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
    QStringList buttons;
    chooseWith(chooser, [&](QFileDialog *dialog) {
        for (auto *button : dialog->findChildren<QPushButton *>())
            buttons << button->text();
        dialog->reject();
    });
    QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons.join(", ")));
}

void TestFileDialog::addedEntriesFollowTheDesignedOnes()
{
    const QStringList filters = FileOpenDialog::nameFilters(Filter + Added);
    QCOMPARE(filters.size(), 6);
    QCOMPARE(filters.mid(0, 4), FileOpenDialog::nameFilters(Filter)); // the designed four, unchanged
    // Upper-case names, both spellings of JPEG and TIFF, HEIC and HEIF all match.
    const QString all = filters[4].section(" (", 1).chopped(1);
    for (const char *name : {"IMG_0412.HEIC", "IMG_0413.JPG", "a.jpeg", "scan.TIFF", "b.tif", "c.heif", "d.AVIF",
                             "e.jxl", "f.WebP", "screenshot.png", "g.bmp", "h.GIF"})
        QVERIFY2(QDir::match(all, QString::fromLatin1(name)), name);
    QVERIFY(!QDir::match(all, QStringLiteral("notes.txt")));
    QVERIFY(filters[4].startsWith("全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL) ("));
    QCOMPARE(filters[5], QStringLiteral("全てのファイル(*.*) (*)"));
    QCOMPARE(all.count("[jJ][pP][eE][gG]"), 1); // *.jpeg once, though *.jpg is there too
}

void TestFileDialog::theLastChosenEntryStays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0412.png");
    QVERIFY(fixtures::nineColours(9, 9).save(path, "PNG"));
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter + Added);
    QStringList shown;
    QString first;
    QCOMPARE(chooseWith(chooser, [&](QFileDialog *dialog) {
        shown = comboEntries(dialog);
        first = dialog->selectedNameFilter();
        auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo");
        combo->setCurrentIndex(4); // the player picks every supported picture
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    }), std::optional<QString>(path));
    QCOMPARE(shown, QStringList({"全ての画像(BMP,JPG,GIF)", "ﾋﾞｯﾄﾏｯﾌﾟ(BMP)", "ｼﾞｪｲﾍﾟｸﾞ(JPG)", "ｼﾞﾌ(GIF)",
                                 "全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)", "全てのファイル(*.*)"}));
    QVERIFY2(first.startsWith("全ての画像(BMP,JPG,GIF)"), qPrintable(first));
    QString second;
    chooseWith(chooser, [&](QFileDialog *dialog) {
        second = dialog->selectedNameFilter();
        dialog->reject();
    });
    QVERIFY2(second.startsWith("全ての対応画像"), qPrintable(second));
}

void TestFileDialog::firstOpensInThePicturesFolder()
{
    // The desktop's pictures folder, as the XDG user-dirs file names it.
    QTemporaryDir pictures;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    QDir().mkpath(config);
    QFile dirs(config + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write(("XDG_PICTURES_DIR=\"" + pictures.path() + "\"\n").toUtf8());
    dirs.close();
    QCOMPARE(FileOpenDialog::firstFolder(), pictures.path());
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter + Added);
    QString opened;
    chooseWith(chooser, [&](QFileDialog *dialog) {
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(opened, pictures.path());
    // A pictures folder that does not exist: the home folder.
    QVERIFY(dirs.remove());
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"/no/such/folder\"\n");
    dirs.close();
    QCOMPARE(FileOpenDialog::firstFolder(), QDir::homePath());
    dirs.remove();
}

void TestFileDialog::theFirstOpeningShowsNamesAndSizesWhole_data()
{
    QTest::addColumn<qreal>("larger"); // the desktop's font, so much larger than Qt's own
    QTest::newRow("Qt's font") << 1.0;
    QTest::newRow("a larger font") << 1.25;
}

void TestFileDialog::theFirstOpeningShowsNamesAndSizesWhole()
{
    QFETCH(qreal, larger);
    const QFont font = QApplication::font();
    const auto fontBack = qScopeGuard([font] { QApplication::setFont(font); });
    QFont desktop = font;
    desktop.setPointSizeF(font.pointSizeF() * larger);
    QApplication::setFont(desktop);
    // Names and sizes as long as photos have them: Qt's own column width cuts "961.91 KiB".
    QTemporaryDir dir;
    for (const auto &[name, bytes] : {std::pair{"IMG_20240517_142233.jpg", 1048000}, {"PXL_20240601_081502123.jpg", 985000},
                                      {"a.gif", 12}, {"scan.bmp", 4500000}}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(bytes));
    }
    auto chooser = keepingChooser();
    chooser->setPreview(new widgets::FilePreview(new NoPictures));
    openAndCancel(*chooser, [&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        auto *details = dialog->findChild<QTreeView *>("treeView");
        QVERIFY(details && details->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) == 4; }));
        QVERIFY2(dialog->width() >= FileOpenDialog::FirstSize.width() && dialog->height() >= FileOpenDialog::FirstSize.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(dialog->width()).arg(dialog->height())));
        const QSize screen = dialog->screen()->availableGeometry().size();
        QVERIFY(dialog->width() <= screen.width() && dialog->height() <= screen.height());
        const QHeaderView *header = details->header();
        // The width each column's texts need, as the view itself measures them.
        const QAbstractItemView *view = details;
        QVERIFY2(header->sectionSize(0) >= view->sizeHintForColumn(0), qPrintable(QString::number(header->sectionSize(0))));
        QVERIFY2(header->sectionSize(1) >= view->sizeHintForColumn(1), qPrintable(QString::number(header->sectionSize(1))));
        // Both columns in view, with room for the scroll bar of a longer folder.
        const int room = details->viewport()->width()
                         - (details->verticalScrollBar()->isVisible() ? 0 : details->verticalScrollBar()->sizeHint().width());
        QVERIFY2(header->sectionViewportPosition(1) + header->sectionSize(1) <= room,
                 qPrintable(QStringLiteral("%1 + %2 > %3").arg(header->sectionViewportPosition(1)).arg(header->sectionSize(1)).arg(room)));
        // Beside the list, not over it.
        auto *preview = dialog->findChild<widgets::FilePreview *>();
        QVERIFY(preview && preview->isVisible());
        QVERIFY(preview->mapTo(dialog, QPoint(0, 0)).x() >= details->mapTo(dialog, QPoint(details->width(), 0)).x());
    });
}

void TestFileDialog::theLayoutIsKept_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("opened again") << false;
    QTest::newRow("after a restart") << true;
}

void TestFileDialog::theLayoutIsKept()
{
    QFETCH(bool, restart);
    auto chooser = keepingChooser();
    Layout first;
    openAndCancel(*chooser, [&](QFileDialog *dialog) {
        first = layoutOf(dialog);
        // The player makes it larger, lists names only, sorted by size, largest first.
        dialog->resize(first.size + QSize(20, 40));
        dialog->setViewMode(QFileDialog::List);
        sortHeader(dialog)->setSortIndicator(1, Qt::DescendingOrder);
    });
    QCOMPARE(first.view, QFileDialog::Detail);
    QCOMPARE(first.sortColumn, 0);
    QCOMPARE(first.sortOrder, Qt::AscendingOrder);
    if (restart) {
        chooser.reset();
        // What Qt keeps of its dialogs for every Qt program does not count.
        QFile::remove(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
        chooser = keepingChooser();
    }
    Layout second;
    openAndCancel(*chooser, [&](QFileDialog *dialog) { second = layoutOf(dialog); });
    QCOMPARE(second.size, first.size + QSize(20, 40));
    QCOMPARE(second.view, QFileDialog::List);
    QCOMPARE(second.sortColumn, 1);
    QCOMPARE(second.sortOrder, Qt::DescendingOrder);

    // In the program's own settings, in a section of their own, shortly after the close; the
    // window position as it was.
    // (Waited for by hand: Qt 6.8's QTRY_ macros narrow a chrono count to int, which -Wconversion
    // reports at the call.)
    const auto storedWidth = [] {
        return platform::SettingsStore(App).read(FileOpenDialog::LayoutSection, "Width", "");
    };
    (void)QTest::qWaitFor([&] { return storedWidth() == QString::number(second.size.width()); });
    QCOMPARE(storedWidth(), QString::number(second.size.width()));
    const platform::SettingsStore store(App);
    QCOMPARE(store.read(FileOpenDialog::LayoutSection, "Height", ""), QString::number(second.size.height()));
    QCOMPARE(store.read(FileOpenDialog::LayoutSection, "View", ""), "List");
    QCOMPARE(store.read(FileOpenDialog::LayoutSection, "SortColumn", ""), "1");
    QCOMPARE(store.read(FileOpenDialog::LayoutSection, "SortOrder", ""), "Descending");
    QCOMPARE(store.read("Setting", "Top", ""), "1500");
    QCOMPARE(store.read("Setting", "Left", ""), "2500");
}

void TestFileDialog::aStoredLayoutIsChecked_data()
{
    QTest::addColumn<QStringList>("stored"); // Width, Height, View, SortColumn, SortOrder
    QTest::addColumn<QSize>("size");         // invalid: the first opening's
    QTest::addColumn<QFileDialog::ViewMode>("view");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<Qt::SortOrder>("sortOrder");
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QTest::newRow("larger than the screen") << QStringList{"5000", "4000", "List", "2", "Descending"} << screen
                                            << QFileDialog::List << 2 << Qt::DescendingOrder;
    QTest::newRow("one side larger") << QStringList{"700", "4000", "Detail", "3", "Ascending"}
                                     << QSize(700, screen.height()) << QFileDialog::Detail << 3 << Qt::AscendingOrder;
    QTest::newRow("words") << QStringList{"wide", "tall", "Sideways", "first", "upward"} << QSize()
                           << QFileDialog::Detail << 0 << Qt::AscendingOrder;
    QTest::newRow("out of range") << QStringList{"12", "-480", "list", "4", "descending"} << QSize()
                                  << QFileDialog::Detail << 0 << Qt::AscendingOrder;
    QTest::newRow("signs and blanks") << QStringList{"+700", " 500", " List", "2 ", "Descending "} << QSize()
                                      << QFileDialog::Detail << 0 << Qt::AscendingOrder;
    QTest::newRow("too long") << QStringList{"0000000700", "500", "List", "00000000001", "Descending"}
                              << QSize() << QFileDialog::List << 0 << Qt::AscendingOrder;
    QTest::newRow("one side only") << QStringList{"700", "", "List", "1", ""} << QSize() << QFileDialog::List << 1
                                   << Qt::AscendingOrder;
}

void TestFileDialog::aStoredLayoutIsChecked()
{
    QFETCH(QStringList, stored);
    QFETCH(QSize, size);
    QFETCH(QFileDialog::ViewMode, view);
    QFETCH(int, sortColumn);
    QFETCH(Qt::SortOrder, sortOrder);
    const QStringList keys{"Width", "Height", "View", "SortColumn", "SortOrder"};
    {
        platform::SettingsStore store(App);
        for (int i = 0; i < keys.size(); ++i)
            if (!stored[i].isEmpty())
                store.write(FileOpenDialog::LayoutSection, keys[i], stored[i]);
        store.flush();
    }
    auto chooser = keepingChooser();
    Layout seen;
    openAndCancel(*chooser, [&](QFileDialog *dialog) { seen = layoutOf(dialog); });
    if (size.isValid()) {
        QCOMPARE(seen.size, size);
    } else {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(seen.size.width() >= FileOpenDialog::FirstSize.width() && seen.size.height() >= FileOpenDialog::FirstSize.height()
                     && seen.size.width() <= screen.width() && seen.size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(seen.size.width()).arg(seen.size.height())));
    }
    QCOMPARE(seen.view, view);
    QCOMPARE(seen.sortColumn, sortColumn);
    QCOMPARE(seen.sortOrder, sortOrder);
    // Written over shortly after the close, as the dialog was.
    const QStringList written{QString::number(seen.size.width()), QString::number(seen.size.height()),
                              view == QFileDialog::List ? "List" : "Detail", QString::number(sortColumn),
                              sortOrder == Qt::DescendingOrder ? "Descending" : "Ascending"};
    const auto storedNow = [&keys] {
        const platform::SettingsStore store(App);
        QStringList values;
        for (const QString &key : keys)
            values << store.read(FileOpenDialog::LayoutSection, key, "");
        return values;
    };
    (void)QTest::qWaitFor([&] { return storedNow() == written; });
    QCOMPARE(storedNow(), written);
    QCOMPARE(platform::SettingsStore(App).read("Setting", "Top", ""), "1500");
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
