#include "scratchfolder.h"
#include "decoder/decodeprocess.h"
#include "badfiles.h"
#include "fixturepictures.h"

#include <QImageWriter>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/wait.h>

using decoder::DecodeProcess;

namespace {

const QString Helper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode");
const QString MisbehavingHelper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks");
const QSize Needed(284, 189);

// The helper with a test hook chosen, for as long as the object lives.
struct Misbehaviour
{
    explicit Misbehaviour(const char *hook) { qputenv("LUMINATA_DECODE_TEST", hook); }
    ~Misbehaviour() { qunsetenv("LUMINATA_DECODE_TEST"); }
};

bool endedBySandbox(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

} // namespace

class TestDecodeProcess : public QObject
{
    Q_OBJECT

private slots:
    void decodesToTheCoveringSize_data();
    void decodesToTheCoveringSize();
    void lockDownHolds_data();
    void lockDownHolds();
    void onlyItsOwnDescriptorsAreOpen();
    void misbehavingHelpersFailTheLoad_data();
    void misbehavingHelpersFailTheLoad();
    void aSlowPictureIsCutOffAtTheBudget();
    void cancelEndsTheHelper();
    void aPreparedHelperIsReused();
    void missingHelperFailsTheLoad();

private:
    QString goodPicture() { return dir_.write("good.png", fixtures::encoded(fixtures::nineColours(90, 60), "PNG")); }
    ScratchFolder dir_;
};

void TestDecodeProcess::decodesToTheCoveringSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("small png, as it is") << goodPicture() << QSize(90, 60);
    for (const char *format : {"WEBP", "TIFF", "ICO"}) {
        const QString name = QStringLiteral("p.") + QString::fromLatin1(format).toLower();
        QTest::newRow(format) << dir_.write(name, fixtures::encoded(fixtures::nineColours(120, 90), format)) << QSize(120, 90);
    }
    // Qt's own allocation limit (128 MB) refuses both of these in-process.
    QImage deep = fixtures::nineColours(6000, 4000).convertToFormat(QImage::Format_RGBA64);
    QImageWriter png(dir_.filePath("deep.png"), "PNG");
    png.setQuality(90); // little compression: the point is the size decoded, not on disk
    QVERIFY(png.write(deep));
    deep = QImage();
    QTest::newRow("6000 x 4000 at 16 bits a channel") << dir_.filePath("deep.png") << QSize(284, 190);
    QVERIFY(fixtures::nineColours(7000, 5000).save(dir_.filePath("large.bmp"), "BMP"));
    QTest::newRow("35-megapixel bmp") << dir_.filePath("large.bmp") << QSize(284, 203);
    // A strip is brought down to twice what the screen needs, not kept a strip.
    QTest::newRow("strip") << dir_.write("strip.bmp", fixtures::encoded(fixtures::nineColours(9000, 189), "BMP"))
                           << QSize(568, 189);
}

void TestDecodeProcess::decodesToTheCoveringSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    DecodeProcess process(Helper);
    const platform::LoadedPicture loaded = process.decode(path, Needed);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.picture.size(), size);
    QCOMPARE(process.lastExitStatus(), 0);
    for (int k = 0; k < 9; ++k) {
        const QPoint centre(size.width() * (2 * (k % 3) + 1) / 6, size.height() * (2 * (k / 3) + 1) / 6);
        const QColor shown = loaded.picture.pixelColor(centre);
        const QColor expected = fixtures::cellColour(k);
        QVERIFY2(qAbs(shown.red() - expected.red()) < 8 && qAbs(shown.green() - expected.green()) < 8
                     && qAbs(shown.blue() - expected.blue()) < 8,
                 qPrintable(QStringLiteral("cell %1 shows %2").arg(k).arg(shown.name())));
    }
}

void TestDecodeProcess::lockDownHolds_data()
{
    QTest::addColumn<QByteArray>("attempt");
    QTest::newRow("open a file") << QByteArray("open");
    QTest::newRow("make a socket") << QByteArray("socket");
    QTest::newRow("start a program") << QByteArray("exec");
    QTest::newRow("fork a process") << QByteArray("fork");
    QTest::newRow("clone a process") << QByteArray("clone-process");
}

void TestDecodeProcess::lockDownHolds()
{
    QFETCH(QByteArray, attempt);
    const Misbehaviour hook(attempt.constData());
    DecodeProcess process(MisbehavingHelper);
    QVERIFY(!process.decode(goodPicture(), Needed).ok());
    const int status = process.lastExitStatus();
    qInfo("%s: %s", attempt.constData(),
          endedBySandbox(status) ? "ended by the filter" : qPrintable(QStringLiteral("exit %1").arg(WEXITSTATUS(status))));
    // Refused (exit 42) or ended by the filter; 99 would mean the attempt got through.
    QVERIFY2((WIFEXITED(status) && WEXITSTATUS(status) == 42) || endedBySandbox(status),
             qPrintable(QStringLiteral("status %1").arg(status, 0, 16)));
}

void TestDecodeProcess::onlyItsOwnDescriptorsAreOpen()
{
    const Misbehaviour hook("descriptors");
    QFile stray(goodPicture()); // an open file of the game's that must not reach the helper
    QVERIFY(stray.open(QIODevice::ReadOnly));
    DecodeProcess process(MisbehavingHelper);
    QVERIFY(!process.decode(goodPicture(), Needed).ok());
    QVERIFY(WIFEXITED(process.lastExitStatus()));
    QCOMPARE(WEXITSTATUS(process.lastExitStatus()), 43); // 98: a stray descriptor
}

void TestDecodeProcess::misbehavingHelpersFailTheLoad_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<QString>("reason");
    // Under AddressSanitizer the crash report itself is what the filter ends.
    QTest::newRow("crash") << QByteArray("crash") << "異常終了|禁じられた";
    QTest::newRow("garbage") << QByteArray("garbage") << "正しくありません";
}

void TestDecodeProcess::misbehavingHelpersFailTheLoad()
{
    QFETCH(QByteArray, hook);
    QFETCH(QString, reason);
    {
        const Misbehaviour misbehaviour(hook.constData());
        DecodeProcess process(MisbehavingHelper);
        const platform::LoadedPicture loaded = process.decode(goodPicture(), Needed);
        QVERIFY(!loaded.ok());
        QVERIFY2(loaded.error.contains(QRegularExpression(reason)), qPrintable(loaded.error));
    }
    DecodeProcess process(MisbehavingHelper); // the same program, left alone, decodes
    QVERIFY(process.decode(goodPicture(), Needed).ok());
}

void TestDecodeProcess::aSlowPictureIsCutOffAtTheBudget()
{
    const QString slow = dir_.write("slow.jpg", fixtures::slowJpeg(2000));
    DecodeProcess process(Helper);
    process.setBudget(std::chrono::milliseconds(500));
    const platform::LoadedPicture loaded = process.decode(slow, Needed);
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.error.contains("秒以内に読み込めませんでした"), qPrintable(loaded.error));
    QVERIFY(WIFSIGNALED(process.lastExitStatus()));
    QCOMPARE(WTERMSIG(process.lastExitStatus()), SIGKILL);
}

void TestDecodeProcess::cancelEndsTheHelper()
{
    const QString slow = dir_.write("slow.jpg", fixtures::slowJpeg(2000));
    DecodeProcess process(Helper);
    QTimer::singleShot(200, [&process] {
        QVERIFY(process.decoding());
        process.cancel();
    });
    const platform::LoadedPicture loaded = process.decode(slow, Needed);
    QVERIFY(loaded.error.endsWith("中止しました"));
    QVERIFY(!process.decoding());
    QCOMPARE(WTERMSIG(process.lastExitStatus()), SIGKILL);
}

void TestDecodeProcess::aPreparedHelperIsReused()
{
    DecodeProcess process(Helper);
    process.prepare();
    process.prepare(); // one helper waits, not two
    QCOMPARE(process.lastExitStatus(), -1);
    QVERIFY(process.decode(goodPicture(), Needed).ok());
    QCOMPARE(process.lastExitStatus(), 0);
    process.prepare();
    process.setProgram(Helper); // a waiting helper that is never asked ends quietly
    QVERIFY(WIFEXITED(process.lastExitStatus()) || WIFSIGNALED(process.lastExitStatus()));

    // A waiting helper that died meanwhile is replaced, and the picture still loads.
    process.prepare();
    QVERIFY(process.helperProcess() > 0);
    kill(process.helperProcess(), SIGKILL);
    QTest::qWait(100);
    QVERIFY(process.decode(goodPicture(), Needed).ok());
}

void TestDecodeProcess::missingHelperFailsTheLoad()
{
    DecodeProcess process(dir_.filePath("no-such-helper"));
    const platform::LoadedPicture loaded = process.decode(goodPicture(), Needed);
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.error.contains("起動できません") || loaded.error.contains("終了コード"), qPrintable(loaded.error));
}

QTEST_GUILESS_MAIN(TestDecodeProcess)
#include "tst_decodeprocess.moc"
