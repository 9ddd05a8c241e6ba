// The open dialog's preview: made by the locked-down helper, never waited for, one helper at a
// time, and none left behind.
#include "badfiles.h"
#include "helperpreview.h"
#include "scratchfolder.h"

#include <QDir>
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

} // namespace

class TestFilePreview : public QObject
{
    Q_OBJECT

private slots:
    void aPictureShowsWithItsSizeAndFormat();
    void aRefusedFileSaysWhy();
    void aFastRunOfSelectionsEndsWithTheLastAndNoHelper();

private:
    ScratchFolder dir_;
};

void TestFilePreview::aPictureShowsWithItsSizeAndFormat()
{
    platform::FilePreview preview(new HelperPreview(Helper));
    preview.select(dir_.write("IMG_0413.JPG", fixtures::encoded(fixtures::nineColours(900, 600), "JPG")));
    QVERIFY(!preview.showsPicture()); // asked for, not waited for
    QTRY_VERIFY_WITH_TIMEOUT(preview.showsPicture(), 10000);
    QCOMPARE(preview.caption(), QStringLiteral("900 × 600 ・ JPEG"));
    // Shown again at once, from what was kept.
    preview.select(dir_.path());
    QVERIFY(!preview.showsPicture());
    preview.select(dir_.filePath("IMG_0413.JPG"));
    QVERIFY(preview.showsPicture());
}

void TestFilePreview::aRefusedFileSaysWhy()
{
    platform::FilePreview preview(new HelperPreview(Helper));
    preview.select(dir_.write("notes.jpg", "not a picture at all"));
    QTRY_VERIFY_WITH_TIMEOUT(preview.caption().startsWith("プレビューできません"), 10000);
    QVERIFY2(preview.caption().contains("対応していない形式"), qPrintable(preview.caption()));
    QVERIFY(!preview.caption().contains(dir_.path())); // the reason, not the file's name again
    QVERIFY(!preview.showsPicture());
}

void TestFilePreview::aFastRunOfSelectionsEndsWithTheLastAndNoHelper()
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << dir_.write(QStringLiteral("run%1.png").arg(i), fixtures::encoded(fixtures::nineColours(30 + i, 20), "PNG"));
    auto *source = new HelperPreview(Helper);
    platform::FilePreview preview(source);
    int most = 0;
    for (const QString &file : files) {
        preview.select(file); // as a held arrow key moves through the list
        QTest::qWait(15);
        most = std::max(most, childProcesses());
    }
    QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 helpers at once").arg(most)));
    QTRY_COMPARE_WITH_TIMEOUT(preview.caption(), QStringLiteral("69 × 20 ・ PNG"), 10000);
    source->stop();
    QCOMPARE(childProcesses(), 0);
}

QTEST_MAIN(TestFilePreview)
#include "tst_filepreview.moc"
