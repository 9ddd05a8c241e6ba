// Times one picture load in a fresh process, so that its peak memory is its own.
//   loadbench --load FILE   LoadPictureCommand on the started main window, the dialog answered
//                           at once: the decoding helper starts cold
//   loadbench --chosen FILE the same, but the player takes half a second to choose, as a player
//                           does: timed from the dialog's answer, with the helper started when
//                           the dialog opened
//   loadbench --read FILE   a bare, full QImageReader read of the same file
//   loadbench --stall FILE  the decoder alone, as --request; prints the longest gap in ms
//                           between two turns of the event loop from the request to the answer
//   loadbench --preview FILE  the open dialog's preview: from the selection of FILE to its
//                           preview on screen; prints "<ms> <longest ms the event loop took to
//                           answer a posted event while the preview was being made> 0"
//   loadbench --open-previewed FILE  the open dialog with FILE selected and its preview shown:
//                           from Enter in the dialog to the board painted with the picture
//   loadbench --startup FILE  the program as `luminata FILE` starts it: the window, its board,
//                           then the photo on the board; exits when it is shown (time it from
//                           outside, exec to exit)
//   loadbench --request FILE [SCALE]  the decoder alone: from the request to the checked reply,
//                           at the board's size (times SCALE, as on a screen of that pixel
//                           ratio), with a helper that was started beforehand
// Prints: "<milliseconds> <kB the step added to the process's peak resident memory>
//          <kB peak resident memory of the decoding helper>"; --chosen adds
//          "<longest ms between two turns of the game's event loop after the choice>".
#include "decodenow.h"
#include "form1.h"
#include "helperpreview.h"
#include "loadnow.h"
#include "procstatus.h"

#include "decoder/words.h"
#include "platform/terminaltext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/resource.h>

namespace {

// Answers the open dialog with one file after 'thinking', and notes when it answered.
class TimedChooser : public widgets::FileChooser
{
public:
    TimedChooser(QString answer, std::chrono::milliseconds thinking, QElapsedTimer &clock)
        : answer_(std::move(answer)), thinking_(thinking), clock_(clock)
    {
    }
    void chooseFileToOpen(QWidget *, Answer done) override
    {
        QTimer::singleShot(thinking_, &alive_, [this, done = std::move(done)] {
            answeredAt = clock_.nsecsElapsed();
            done(answer_);
        });
    }
    qint64 answeredAt = 0;

private:
    QString answer_;
    std::chrono::milliseconds thinking_;
    QElapsedTimer &clock_;
    QObject alive_; // no answer after the chooser has gone
};

// What the board asks of the decoder on a screen of 96 dots per inch: three pieces' inner
// width, and the pieces' inner height.
const QSize BoardSize(228, 189);

// A timer ticking every millisecond: the longest gap between two of its ticks, from 'from' on
// (nanoseconds on 'clock'; 0 until known), is the longest the event loop went without a turn.
class LoopGaps
{
public:
    LoopGaps(const QElapsedTimer &clock, const qint64 &from)
        : clock_(clock), from_(from), lastTick_(clock.nsecsElapsed())
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
        ticker_.start(1);
    }
    // The longest gap in milliseconds, the last one (from the last tick to now) included.
    double finish()
    {
        ticker_.stop();
        tick();
        return longest_;
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        if (from_ > 0 && lastTick_ >= from_)
            longest_ = std::max(longest_, double(now - lastTick_) / 1e6);
        lastTick_ = now;
    }

    const QElapsedTimer &clock_;
    const qint64 &from_;
    QTimer ticker_;
    qint64 lastTick_;
    double longest_ = 0;
};

// A decoder whose helper has started and waits, ready, as when the dialog has been open a while.
void waitForPreparedHelper(decoder::DecodeProcess &process)
{
    process.prepare();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

long helperPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "--request") == 0))
        return 2;
    const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
    if (scale < 1 || scale > 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mode(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer timer;
    long before = 0;
    if (mode == "--load" || mode == "--chosen") {
        Form1 form(QStringLiteral(LUMINATA_BUILD_DIR));
        form.StartUp();
        const auto thinking = std::chrono::milliseconds(mode == "--chosen" ? 500 : 0);
        auto *chooser = new TimedChooser(path, thinking, timer);
        form.setFileChooser(std::unique_ptr<widgets::FileChooser>(chooser));
        before = procStatusKilobytes("VmHWM");
        timer.start();
        // From the choice on: the longest the window could not answer the player.
        LoopGaps gaps(timer, chooser->answeredAt);
        loadPictureNow(form);
        const qint64 end = timer.nsecsElapsed();
        const double longestAnswer = gaps.finish();
        if (!form.model().isSolved() || form.clipper().picture().isNull()
            || form.decodeProcess().lastExitStatus() != 0)
            return 1;
        const double ms = double(mode == "--chosen" ? end - chooser->answeredAt : end) / 1e6;
        std::printf("%.3f %ld %ld", ms, procStatusKilobytes("VmHWM") - before, helperPeakKilobytes());
        if (mode == "--chosen")
            std::printf(" %.3f", longestAnswer);
        std::printf("\n");
    } else if (mode == "--preview") {
        auto *source = new HelperPreview(QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode"));
        widgets::FilePreview preview(source);
        preview.show();
        QEventLoop loop;
        // Connected after the preview's own connection, so it runs once the preview has shown the answer.
        QObject::connect(source, &widgets::PreviewSource::ready, &loop, [&] {
            if (preview.showsPicture())
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QElapsedTimer probe;
        double longestAnswer = 0;
        // A key press stands for any input: the time from posting an event to its handling.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            probe.start();
            QTimer::singleShot(0, [&] { longestAnswer = std::max(longestAnswer, double(probe.nsecsElapsed()) / 1e6); });
        });
        ticker.start(2);
        timer.start();
        preview.select(path);
        loop.exec();
        preview.repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        ticker.stop();
        if (!preview.showsPicture())
            return 1;
        std::printf("%.3f %.3f 0\n", ms, longestAnswer);
    } else if (mode == "--open-previewed") {
        Form1 form(QStringLiteral(LUMINATA_BUILD_DIR));
        form.StartUp();
        form.show();
        form.LoadPictureCommand();
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return 1;
        auto *preview = dialog->findChild<widgets::FilePreview *>();
        dialog->selectFile(path);
        QElapsedTimer waited;
        waited.start();
        while (!(preview && preview->showsPicture() && preview->file() == path) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!preview || !preview->showsPicture())
            return 1;
        bool shown = false;
        bool ended = false;
        QObject::connect(&form, &Form1::pictureLoadFinished, &form, [&](bool ok) {
            form.repaint(); // painted, not only scheduled
            shown = ok;
            ended = true;
        });
        QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        timer.start();
        QCoreApplication::sendEvent(focus, &press);
        QCoreApplication::sendEvent(focus, &release);
        while (!ended && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!shown)
            return 1;
        std::printf("%.3f 0 %ld\n", ms, helperPeakKilobytes());
    } else if (mode == "--startup") {
        Form1 form(QStringLiteral(LUMINATA_BUILD_DIR), path); // as main() starts it
        QObject::connect(&form, &Form1::pictureLoadFinished, &form, [&form](bool shown) {
            form.repaint(); // the photo on screen, not only on the board
            QCoreApplication::exit(shown ? 0 : 1);
        });
        form.StartUp();
        form.show();
        const int code = QApplication::exec();
        std::printf("0 0 %ld\n", helperPeakKilobytes());
        return code;
    } else if (mode == "--request") {
        decoder::DecodeProcess process(QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode"));
        waitForPreparedHelper(process);
        before = procStatusKilobytes("VmHWM");
        timer.start();
        const decoder::DecodeResult decoded = decodeNow(process, path, BoardSize * scale);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!decoded.ok() || process.lastExitStatus() != 0) {
            std::fprintf(stderr, "loadbench: %s\n", platform::terminalText(decoder::failureWordsWithFile(decoded.failure)).constData());
            return 1;
        }
        std::printf("%.3f %ld %ld\n", ms, procStatusKilobytes("VmHWM") - before, helperPeakKilobytes());
    } else if (mode == "--stall") {
        // The decoder alone, as --request, with a timer ticking every millisecond: the longest
        // gap between two turns of the event loop from the request to the checked answer.
        // LOADBENCH_HOOK names a misbehaviour: the test helper, which shows it, decodes instead.
        const char *hook = std::getenv("LOADBENCH_HOOK");
        decoder::DecodeProcess process(hook ? QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks")
                                            : QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode"),
                                       hook ? QStringList{QString::fromLatin1(hook)} : QStringList{});
        waitForPreparedHelper(process);
        timer.start();
        const qint64 fromTheStart = 1; // every gap counts, the first one too
        LoopGaps gaps(timer, fromTheStart);
        const auto decoded = decodeNow(process, path, BoardSize);
        const double longest = gaps.finish();
        if (!decoded.ok() || process.lastExitStatus() != 0)
            return 1;
        std::printf("%.3f 0 0\n", longest);
    } else if (mode == "--read") {
        QImageReader::setAllocationLimit(1024);
        before = procStatusKilobytes("VmHWM");
        timer.start();
        const QImage image = QImageReader(path).read();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (image.isNull())
            return 1;
        std::printf("%.3f %ld 0\n", ms, procStatusKilobytes("VmHWM") - before);
    } else {
        return 2;
    }
    return 0;
}
