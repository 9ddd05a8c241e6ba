// The open dialog's preview: made by the locked-down helper, never waited for, one helper at a
// time, and none left behind.
#include "badfiles.h"
#include "helperpreview.h"
#include "decoder/words.h"
#include "widgets/fileopendialog.h"
#include "scratchfolder.h"
#include "modalwindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QtTest>

#include <unistd.h>

namespace {

const QString Helper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode");

// Processes whose parent is this test, zombies included, found by their parent's process id
// (never by name: other programs may run a helper of the same name).
int childProcesses()
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so count from its closing ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            ++count;
    }
    return count;
}

// The list the dialog shows now: its detail view or its list view.
QAbstractItemView *shownList(QFileDialog *dialog)
{
    for (auto *view : dialog->findChildren<QAbstractItemView *>())
        if (view->isVisible() && (view->objectName() == "treeView" || view->objectName() == "listView"))
            return view;
    return nullptr;
}

QStringList shownNames(QAbstractItemView *view)
{
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    return names;
}

QModelIndex shownIndex(QAbstractItemView *view, const QString &name)
{
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        if (index.data().toString() == name)
            return index;
    }
    return QModelIndex();
}

} // namespace

class TestFilePreview : public QObject
{
    Q_OBJECT

private slots:
    void aPictureShowsWithItsSizeAndFormat();
    void aRefusedFileSaysWhy();
    void aFastRunOfSelectionsEndsWithTheLastAndNoHelper();
    void thePreviewFollowsTheList_data();
    void thePreviewFollowsTheList();

private:
    ScratchFolder dir_;
};

void TestFilePreview::aPictureShowsWithItsSizeAndFormat()
{
    widgets::FilePreview preview(new HelperPreview(Helper));
    preview.select(dir_.write("IMG_0413.JPG", fixtures::encoded(fixtures::nineColours(900, 600), "JPG")));
    QVERIFY(!preview.showsPicture()); // asked for, not waited for
    QVERIFY(QTest::qWaitFor([&] { return preview.showsPicture(); }, 10000));
    QCOMPARE(preview.caption(), QStringLiteral("900 × 600 ・ JPEG"));
    // Shown again at once, from what was kept.
    preview.select(dir_.path());
    QVERIFY(!preview.showsPicture());
    preview.select(dir_.filePath("IMG_0413.JPG"));
    QVERIFY(preview.showsPicture());
}

void TestFilePreview::aRefusedFileSaysWhy()
{
    widgets::FilePreview preview(new HelperPreview(Helper));
    preview.select(dir_.write("notes.jpg", "not a picture at all"));
    QVERIFY(QTest::qWaitFor([&] { return preview.caption().startsWith("プレビューできません"); }, 10000));
    // The reason's words under the preview's own, not the file's name again.
    QCOMPARE(preview.caption(),
             QStringLiteral("プレビューできません\n%1").arg(decoder::reasonWords(picture::Reason::Unsupported)));
    QVERIFY(!preview.caption().contains(dir_.path()));
    QVERIFY(!preview.showsPicture());
}

void TestFilePreview::aFastRunOfSelectionsEndsWithTheLastAndNoHelper()
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << dir_.write(QStringLiteral("run%1.png").arg(i), fixtures::encoded(fixtures::nineColours(30 + i, 20), "PNG"));
    auto *source = new HelperPreview(Helper);
    widgets::FilePreview preview(source);
    int most = 0;
    for (const QString &file : files) {
        preview.select(file); // as a held arrow key moves through the list
        QTest::qWait(15);
        most = std::max(most, childProcesses());
    }
    QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 helpers at once").arg(most)));
    QVERIFY2(QTest::qWaitFor([&] { return preview.caption() == QStringLiteral("69 × 20 ・ PNG"); }, 10000),
             qPrintable(preview.caption()));
    source->stop();
    QCOMPARE(childProcesses(), 0);
}

void TestFilePreview::thePreviewFollowsTheList_data()
{
    // Steps, one after the other: "click:NAME", "open:FOLDER" (clicked, then Return), "key:KEY" in the
    // list, "type:TEXT" in the name field, "complete" (the first name the completer offers),
    // and the buttons "toParent", "back" and "forward".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown"); // in the fixture folder; empty for no preview
    QTest::addColumn<QString>("caption");
    QTest::newRow("click") << "click:IMG_0414.gif" << "IMG_0414.gif" << "64 × 48 ・ GIF";
    QTest::newRow("Down") << "click:IMG_0413.JPG key:Down" << "IMG_0414.gif" << "64 × 48 ・ GIF";
    QTest::newRow("End") << "click:IMG_0413.JPG key:End" << "zz-last.bmp" << "30 × 20 ・ BMP";
    QTest::newRow("Home, onto a folder") << "click:IMG_0413.JPG key:Home" << "" << "";
    QTest::newRow("a folder clicked") << "click:IMG_0414.gif click:holiday" << "" << "";
    QTest::newRow("a typed prefix, completed") << "click:zz-last.bmp type:IMG_041 complete" << "IMG_0413.JPG"
                                               << "360 × 300 ・ JPEG";
    QTest::newRow("a full name typed") << "click:zz-last.bmp type:IMG_0414.gif" << "IMG_0414.gif" << "64 × 48 ・ GIF";
    QTest::newRow("a name matching nothing") << "click:IMG_0414.gif type:IMG_0999.gif" << "" << "";
    QTest::newRow("to the parent folder") << "open:holiday click:inside.bmp toParent" << "" << "";
    QTest::newRow("back") << "open:holiday click:inside.bmp toParent back" << "holiday/inside.bmp"
                          << "50 × 40 ・ BMP";
    QTest::newRow("forward") << "open:holiday click:inside.bmp back forward" << "holiday/inside.bmp"
                             << "50 × 40 ・ BMP";
}

void TestFilePreview::thePreviewFollowsTheList()
{
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QFETCH(QString, caption);
    ScratchFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("holiday"));
    folder.write("IMG_0413.JPG", fixtures::encoded(fixtures::nineColours(360, 300), "JPG"));
    folder.write("IMG_0414.gif", fixtures::encoded(fixtures::nineColours(64, 48), "GIF"));
    folder.write("zz-last.bmp", fixtures::encoded(fixtures::nineColours(30, 20), "BMP"));
    folder.write("holiday/inside.bmp", fixtures::encoded(fixtures::nineColours(50, 40), "BMP"));

    widgets::FileOpenDialog chooser(QStringLiteral("画像を開く"),
                                     QStringLiteral("全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp"
                                                    "|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif"));
    chooser.setPreview(new widgets::FilePreview(new HelperPreview(Helper)));
    QString previewed = "(never looked)";
    QCOMPARE(chooseWith(chooser, [&](QFileDialog *dialog) {
        const auto closeAtEnd = qScopeGuard([dialog] { dialog->reject(); });
        auto *preview = dialog->findChild<widgets::FilePreview *>();
        auto *nameField = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(preview && nameField);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->setDirectory(folder.path());
        QAbstractItemView *list = shownList(dialog);
        QVERIFY(list);
        const QStringList all{"holiday", "IMG_0413.JPG", "IMG_0414.gif", "zz-last.bmp"};
        QVERIFY2(QTest::qWaitFor([&] { return shownNames(list) == all; }), qPrintable(shownNames(list).join(", ")));
        for (const QString &step : steps.split(' ')) {
            const QString what = step.section(':', 0, 0);
            const QString arg = step.section(':', 1);
            if (what == "click" || what == "open") {
                const QModelIndex index = shownIndex(list, arg);
                QVERIFY2(index.isValid(), qPrintable(step));
                list->scrollTo(index);
                const QPoint at = list->visualRect(index).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                if (what == "open") {
                    QTest::keyClick(list, Qt::Key_Return);
                    QVERIFY2(QTest::qWaitFor([&] { return dialog->directory().absolutePath() == folder.filePath(arg); }),
                             qPrintable(dialog->directory().absolutePath()));
                    QVERIFY(QTest::qWaitFor([&] { return shownNames(list) == QStringList{"inside.bmp"}; }));
                }
            } else if (what == "key") {
                const QKeySequence key(arg);
                QTest::keyClick(list, Qt::Key(key[0].key()));
            } else if (what == "type") {
                nameField->setFocus();
                QVERIFY(QTest::qWaitFor([&] { return nameField->hasFocus(); }));
                nameField->selectAll();
                QTest::keyClicks(nameField, arg);
            } else if (what == "complete") {
                QAbstractItemView *offered = nameField->completer()->popup();
                QVERIFY(QTest::qWaitFor([&] { return offered->isVisible(); }));
                QTest::keyClick(offered, Qt::Key_Down);
            } else {
                auto *button = dialog->findChild<QAbstractButton *>(what + "Button");
                QVERIFY2(button && button->isEnabled(), qPrintable(step));
                button->click();
            }
        }
        if (shown.isEmpty()) {
            QCOMPARE(preview->file(), QString());
            QCOMPARE(preview->caption(), QString());
            QVERIFY(!preview->showsPicture());
        } else {
            QCOMPARE(preview->file(), folder.filePath(shown));
            QVERIFY2(QTest::qWaitFor([&] { return preview->caption() == caption; }, 10000),
                     qPrintable(preview->caption()));
            QVERIFY(preview->showsPicture());
        }
        previewed = preview->file();
    }), std::nullopt);
    QCOMPARE(previewed, shown.isEmpty() ? QString() : folder.filePath(shown));
}

QTEST_MAIN(TestFilePreview)
#include "tst_filepreview.moc"
