// Times one picture load in a fresh process, so that its peak memory is its own.
//   loadbench --load FILE   LoadPictureCommand on the started main window, the dialog answered
//   loadbench --read FILE   a bare, full QImageReader read of the same file
// Prints: "<milliseconds> <kB the step added to the process's peak resident memory>".
#include "fakechooser.h"
#include "form1.h"
#include "procstatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mode(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer timer;
    long before = 0;
    if (mode == "--load") {
        Form1 form(QStringLiteral(LUMINATA_BUILD_DIR));
        form.StartUp();
        auto *chooser = new FakeChooser;
        chooser->answers = {path};
        form.commonDialog().setFileChooser(std::unique_ptr<platform::FileChooser>(chooser));
        before = procStatusKilobytes("VmHWM");
        timer.start();
        form.LoadPictureCommand();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!form.model().isSolved() || form.clipper().picture().isNull())
            return 1;
        std::printf("%.3f %ld\n", ms, procStatusKilobytes("VmHWM") - before);
    } else if (mode == "--read") {
        before = procStatusKilobytes("VmHWM");
        timer.start();
        const QImage image = QImageReader(path).read();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (image.isNull())
            return 1;
        std::printf("%.3f %ld\n", ms, procStatusKilobytes("VmHWM") - before);
    } else {
        return 2;
    }
    return 0;
}
