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

const QString Filter = QStringLiteral(
    "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif");

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void filtersMatchEitherCaseAndJpeg();
    void typedPathIsChosenAndRemembered();
    void cancelChoosesNothing();
    void speaksJapaneseOnAJapaneseDesktop();
};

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
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        if (auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo"))
            for (int i = 0; i < combo->count(); ++i)
                shownFilters << combo->itemText(i);
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::optional<QString>(path));
    QCOMPARE(title, "画像を開く");
    QVERIFY(filter.startsWith("全ての画像(BMP,JPG,GIF)"));
    // Shown as written, without the pattern lists.
    QCOMPARE(shownFilters, QStringList({"全ての画像(BMP,JPG,GIF)", "ﾋﾞｯﾄﾏｯﾌﾟ(BMP)", "ｼﾞｪｲﾍﾟｸﾞ(JPG)", "ｼﾞﾌ(GIF)"}));

    QStringList selectedAtSecondOpening;
    whenModalShows<QFileDialog>([&](QFileDialog *dialog) {
        selectedAtSecondOpening = dialog->selectedFiles();
        dialog->reject();
    });
    QCOMPARE(chooser.chooseFileToOpen(nullptr), std::nullopt);
    QCOMPARE(selectedAtSecondOpening, QStringList{path});
}

void TestFileDialog::cancelChoosesNothing()
{
    FileOpenDialog chooser(QStringLiteral("画像を開く"), Filter);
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
    QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons.join(", ")));
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
