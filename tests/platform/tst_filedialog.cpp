/*
 * Checks platform::FileOpenDialog, which takes a window title and a filter string of alternating
 * descriptions and pattern lists separated by '|'. The static nameFilters turns that string into
 * Qt name filters, and chooseFileToOpen shows a QFileDialog and returns the chosen path or
 * std::nullopt. whenModalShows hands the dialog to a callback once it is shown modally; there the
 * test reads the dialog's state and accepts or rejects it through the child widgets named
 * fileTypeCombo and fileNameEdit. Calls on one chooser are chained to show what it keeps between
 * openings: the last file and the last selected filter. The static firstFolder is checked against
 * an XDG user-dirs file that the test writes.
 */
#include "fixturepictures.h"
#include "platform/fileopendialog.h"
#include "platform/translations.h"
#include "whenmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using platform::FileOpenDialog;

namespace {

// Four entries, an all-pictures entry and one per format, each a description followed by
// semicolon-separated patterns.
const QString Filter = QStringLiteral(
    "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif");
// What the game adds after the designed entries.
const QString Added = QStringLiteral(
    "|全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)"
    "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif;*.jxl|全てのファイル(*.*)|*");

// Reads the file-type combo's texts in order; when the dialog has no such child it returns an
// empty list, so a comparison fails rather than crashing.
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
    void filtersMatchEitherCaseAndJpeg();
    void typedPathIsChosenAndRemembered();
    void cancelChoosesNothing();
    void speaksJapaneseOnAJapaneseDesktop();
    void addedEntriesFollowTheDesignedOnes();
    void theLastChosenEntryStays();
    void firstOpensInThePicturesFolder();
};

void TestFileDialog::filtersMatchEitherCaseAndJpeg()
{
    const QStringList filters = FileOpenDialog::nameFilters(Filter);
    QCOMPARE(filters.size(), 4);
    // Each extension is spelled with one bracket per letter so that matching ignores case, and a
    // *.jpg pattern brings *.jpeg with it.
    QCOMPARE(filters[0], "全ての画像(BMP,JPG,GIF) (*.[bB][mM][pP] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] *.[gG][iI][fF])");
    QCOMPARE(filters[1], "ﾋﾞｯﾄﾏｯﾌﾟ(BMP) (*.[bB][mM][pP])");
    QCOMPARE(filters[2], "ｼﾞｪｲﾍﾟｸﾞ(JPG) (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])");
    QCOMPARE(filters[3], "ｼﾞﾌ(GIF) (*.[gG][iI][fF])");
    // QDir::match takes the space-separated list and succeeds if any one pattern matches.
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
    // The callback fills the outer variables by reference while chooseFileToOpen below is still
    // running the dialog.
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        if (auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo"))
            for (int i = 0; i < combo->count(); ++i)
                shownFilters << combo->itemText(i);
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        // Return in the name field accepts the dialog with the typed path.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::optional<QString>(path));
    QCOMPARE(title, "画像を開く");
    QVERIFY(filter.startsWith("全ての画像(BMP,JPG,GIF)"));
    // Shown as written, without the pattern lists.
    QCOMPARE(shownFilters, QStringList({"全ての画像(BMP,JPG,GIF)", "ﾋﾞｯﾄﾏｯﾌﾟ(BMP)", "ｼﾞｪｲﾍﾟｸﾞ(JPG)", "ｼﾞﾌ(GIF)"}));

    QStringList selectedAtSecondOpening;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        // The second opening starts with the first choice already selected; rejecting it then
        // yields no choice.
        selectedAtSecondOpening = dialog->selectedFiles();
        dialog->reject();
    });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::nullopt);
    QCOMPARE(selectedAtSecondOpening, QStringList{path});
}

void TestFileDialog::cancelChoosesNothing()
{
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
    // Escape closes the dialog as rejected.
    whenModalShows<QFileDialog>([](QFileDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::nullopt);
}

void TestFileDialog::speaksJapaneseOnAJapaneseDesktop()
{
    QVERIFY(platform::installQtTranslations(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)));
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
    QStringList buttons;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        for (auto *button : dialog->findChildren<QPushButton *>())
            buttons << button->text();
        dialog->reject();
    });
    chooser.chooseFileToOpen(nullptr);
    // If the check fails, the button texts found are printed.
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
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        shown = comboEntries(dialog);
        first = dialog->selectedNameFilter();
        auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo");
        // Index 4 is the all-supported entry from Added; choosing it before accepting is what the
        // next opening must remember.
        combo->setCurrentIndex(4); // the player picks every supported picture
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::optional<QString>(path));
    QCOMPARE(shown, QStringList({"全ての画像(BMP,JPG,GIF)", "ﾋﾞｯﾄﾏｯﾌﾟ(BMP)", "ｼﾞｪｲﾍﾟｸﾞ(JPG)", "ｼﾞﾌ(GIF)",
                                 "全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)", "全てのファイル(*.*)"}));
    QVERIFY2(first.startsWith("全ての画像(BMP,JPG,GIF)"), qPrintable(first));
    QString second;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        second = dialog->selectedNameFilter();
        dialog->reject();
    });
    chooser.chooseFileToOpen(nullptr);
    QVERIFY2(second.startsWith("全ての対応画像"), qPrintable(second));
}

void TestFileDialog::firstOpensInThePicturesFolder()
{
    // The desktop's pictures folder, as the XDG user-dirs file names it.
    QTemporaryDir pictures;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!config.isEmpty());
    // XDG_CONFIG_HOME must be set by the test environment, and mkpath creates the folder if it is
    // missing.
    QDir().mkpath(config);
    QFile dirs(config + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written as a quoted user-dirs.dirs line pointing at the temporary folder.
    dirs.write(("XDG_PICTURES_DIR=\"" + pictures.path() + "\"\n").toUtf8());
    dirs.close();
    QCOMPARE(FileOpenDialog::firstFolder(), pictures.path());
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter + Added);
    QString opened;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    chooser.chooseFileToOpen(nullptr);
    QCOMPARE(opened, pictures.path());
    // A pictures folder that does not exist: the home folder.
    QVERIFY(dirs.remove());
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"/no/such/folder\"\n");
    dirs.close();
    QCOMPARE(FileOpenDialog::firstFolder(), QDir::homePath());
    // The user-dirs file is removed again at the end, so it does not outlast the test.
    dirs.remove();
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
