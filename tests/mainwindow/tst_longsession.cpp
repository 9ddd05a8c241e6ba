/*
 * Runs long and multi-process checks on the puzzle window. These include thousands of random steps
 * with the board's layout and memory checked along the way, two copies of the test program closing
 * at the same moment while saving the window position, and a settings folder that cannot be
 * written. The same binary also serves as the child program: main checks for "--exit-at" and then
 * runs exitAt instead of the tests. exitAt moves the window, sleeps until a given moment and
 * exits, returning the form's end code.
 */
#include "badfiles.h"
#include "fakechooser.h"
#include "fixturepictures.h"
#include "formfixture.h"
#include "procstatus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <random>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The memory check is skipped in this build.
constexpr bool UnderAddressSanitizer = true; // its quarantine makes resident memory grow
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// Helper mode for the two-instance test: start at (x, y), wait for the given moment, exit.
int exitAt(int argc, char **argv)
{
    QApplication app(argc, argv);
    FormFixture f;
    // The arguments are: argv[2] the exit moment in milliseconds since the epoch, argv[3] and
    // argv[4] the window's x and y.
    f.form->move(QString(argv[3]).toInt(), QString(argv[4]).toInt());
    const auto moment = std::chrono::system_clock::time_point(std::chrono::milliseconds(QString(argv[2]).toLongLong()));
    std::this_thread::sleep_until(moment);
    f.form->ExitCommand();
    // Returns the first end code the form recorded, or 2 when none was recorded.
    return f.endCodes.value(0, 2);
}

} // namespace

class TestLongSession : public QObject
{
    Q_OBJECT

private slots:
    void thousandsOfRandomSteps();
    void twoInstancesExitingTogether();
    void unwritableSettingsAreReportedOnStandardError();
};

void TestLongSession::thousandsOfRandomSteps()
{
    QTemporaryDir dir;
    QStringList good, bad;
    const char *formats[] = {"BMP", "JPG", "GIF", "PNG"};
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.filePath(QStringLiteral("good%1").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four valid pictures of growing sizes, from 20 x 15 to 131 x 102, one per format.
        QVERIFY(file.write(fixtures::encoded(fixtures::nineColours(20 + 37 * i, 15 + 29 * i), formats[i])) > 0);
        good << path;
    }
    for (const auto &[name, bytes] : fixtures::badFiles()) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(bytes) == bytes.size());
        bad << file.fileName();
    }

    FormFixture f;
    auto *chooser = new FakeChooser;
    f.form->setFileChooser(std::unique_ptr<widgets::FileChooser>(chooser));
    // A fixed seed, so a failing run repeats the same steps.
    std::mt19937 engine(1213);
    auto pick = [&engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); };

    constexpr int Steps = 6000;
    QList<long> memory;
    for (int step = 1; step <= Steps; ++step) {
        // 75 of every 100 steps press a piece, 10 shuffle, 7 load a good file, 6 a bad one and 2
        // cancel the dialog.
        const int action = pick(100);
        if (action < 75) {
            QTest::mousePress(f.form->piece(pick(8)), Qt::LeftButton);
        } else if (action < 85) {
            // Seeds the fixture's random source from the step number, so each shuffle differs yet
            // can be repeated.
            f.random.seed = std::uint32_t(step);
            f.form->puzzle().Shuffle(f.random);
        } else if (action < 92) {
            chooser->answers = {good[pick(int(good.size()))]};
            f.loadPicture();
            QVERIFY(f.form->model().isSolved());
        } else if (action < 98) {
            chooser->answers = {bad[pick(int(bad.size()))]};
            f.loadPicture();
        } else {
            f.loadPicture(); // cancelled
        }
        const board::BoardModel &model = f.form->model();
        if (!model.holdsEveryCellOnce())
            QFAIL(qPrintable(QStringLiteral("board broken after step %1").arg(step)));
        for (int k = 0; k < 8; ++k) {
            // Every box must sit on its model cell, 80 pixels per column and 67 per row; row 2,
            // for example, is at y 134.
            if (f.boxAt(k) != QPoint(80 * model.PieceCol[k], 67 * model.PieceRow[k]))
                QFAIL(qPrintable(QStringLiteral("box %1 off its cell after step %2").arg(k).arg(step)));
        }
        // Samples resident memory six times, at steps 1000 to 6000.
        if (step % 1000 == 0)
            memory << procStatusKilobytes("VmRSS");
    }
    qInfo() << "resident memory every 1000 steps (kB):" << memory;
    if (UnderAddressSanitizer)
        return; // leaks are LeakSanitizer's to find in that build
    // After the first thousand steps have warmed the caches, memory stays flat.
    for (int i = 2; i < memory.size(); ++i)
        QVERIFY2(memory[i] - memory[1] < 2048, qPrintable(QStringLiteral("grew to %1 kB").arg(memory[i])));
}

void TestLongSession::twoInstancesExitingTogether()
{
    removeSettings();
    const QPoint a(100, 200), b(300, 400);
    for (int round = 0; round < 10; ++round) {
        // 700 ms ahead gives both children time to start before the shared exit moment.
        const qint64 moment = QDateTime::currentMSecsSinceEpoch() + 700;
        QProcess first, second;
        // Both children are started before either is waited on, so both exits fall at the same
        // moment.
        for (auto [process, position] : {std::pair{&first, a}, std::pair{&second, b}}) {
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(),
                           {"--exit-at", QString::number(moment), QString::number(position.x()),
                            QString::number(position.y())});
        }
        // Both must exit with 0, meaning each saved its position without error.
        QVERIFY(first.waitForFinished(30000) && second.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        // The stored values hold 15 times the pixel position. Exactly one child's position must
        // survive whole, never a mix of the two.
        const QPoint stored(settings.value("Setting/Left").toInt() / 15, settings.value("Setting/Top").toInt() / 15);
        QVERIFY2(stored == a || stored == b, qPrintable(QStringLiteral("round %1: %2,%3").arg(round).arg(stored.x()).arg(stored.y())));
    }
}

void TestLongSession::unwritableSettingsAreReportedOnStandardError()
{
    QTemporaryDir dir;
    // An empty file where the configuration folder should be, so the settings folder can't be
    // created below it.
    QFile blocker(dir.filePath("config")); // a file where the settings folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child's configuration home at that file.
    env.insert("XDG_CONFIG_HOME", blocker.fileName());
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--exit-at", QString::number(QDateTime::currentMSecsSinceEpoch()), "10", "10"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit code 1 marks the save failure, and the expected message must appear on standard error.
    QCOMPARE(process.exitCode(), 1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(report.contains("ルミナータ: ウィンドウの位置を保存できません"), qPrintable(report));
}

int main(int argc, char **argv)
{
    // Only this exact five-argument form switches to child mode; any other command line runs the
    // tests.
    if (argc == 5 && QByteArray(argv[1]) == "--exit-at")
        return exitAt(argc, argv);
    QApplication app(argc, argv);
    TestLongSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_longsession.moc"
