// Arbitrary bytes as the picture the player chose: through the program's own loading path into
// the board (the decoding helper, its reply, cutting, the boxes and the preview), then drawn.
#include "fakechooser.h"
#include "quietqt.h"
#include "form1.h"
#include "loadnow.h"
#include "widgets/piecebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

Form1 *form = nullptr;
FakeChooser *chooser = nullptr;
QString picturePath;
QWidget *preview = nullptr;

// libFuzzer ends the process with exit(), which ends this thread's thread_local objects before
// any static one: a window and application left to static destruction outlive Qt's per-thread
// font data, and Qt 6.11 then loses a FreeType face to the leak check. This object, made after
// them, is ended first and takes them with it.
struct EndBeforeQtsThreadData
{
    QApplication *app = nullptr;
    ~EndBeforeQtsThreadData()
    {
        delete form;
        form = nullptr;
        delete app;
    }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    quietQt();
    auto *app = new QApplication(*argc, *argv);
    form = new Form1(QStringLiteral(LUMINATA_BUILD_DIR));
    form->StartUp();
    preview = form->findChild<QWidget *>(QStringLiteral("EndImage"));
    chooser = new FakeChooser;
    form->setFileChooser(std::unique_ptr<widgets::FileChooser>(chooser));
    // Inputs that keep the helper busy are cut off sooner than a player's picture would be.
    form->decodeProcess().setBudget(std::chrono::seconds(2));
    picturePath = QDir::temp().filePath(QStringLiteral("luminata-fuzz-%1").arg(QCoreApplication::applicationPid()));
    thread_local EndBeforeQtsThreadData ending{app};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(picturePath);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    form->puzzle().TryMove(5); // a board off its solved state, to see whether a load resets it
    chooser->answers = {picturePath};
    loadPictureNow(*form);

    const board::BoardModel &model = form->model();
    check(model.holdsEveryCellOnce());
    for (int k = 0; k < 8; ++k)
        check(form->piece(k)->pos() == QPoint(80 * model.PieceCol[k], 67 * model.PieceRow[k]));
    // Paint what shows the picture: the pieces and the stretched preview.
    for (int k = 0; k < 8; ++k)
        form->piece(k)->grab();
    preview->grab();
    return 0;
}
