/*
 * Tests loading a picture into the puzzle window, through the file dialog, drops, a file named
 * directly and a file named at start-up. Each test builds a fresh window through a fixture and
 * scrambles the board. It then checks that a good picture solves the board and shows the picture,
 * and that a bad file, a cancel, a timeout or a misbehaving decode helper leaves everything as it
 * was. The "left as it was" check compares a Snapshot taken before the load with one taken after.
 * Decodes run in a separate helper process, so several tests wait on the load's finish signal
 * before checking.
 */
#include "scratchfolder.h"
#include "badfiles.h"
#include "fakechooser.h"
#include "fixturepictures.h"
#include "decodenow.h"
#include "formfixture.h"
#include "widgets/imageview.h"
#include "about/form2.h"
#include "modalwindows.h"

#include <QAction>
#include <QMimeData>
#include <QPushButton>
#include <QApplication>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Cause = decoder::DecodeFailure::Cause;

// Records what a load could change: the board model, each box position, and the cache keys of the
// piece, preview and clipper pictures. A cache key changes whenever a different picture is set, so
// equal keys mean nothing was replaced.
struct Snapshot
{
    board::BoardModel model;
    QList<QPoint> positions;
    QList<qint64> pieces;
    qint64 preview;
    qint64 clipper;

    // Reads the first eight pieces by index, matching the eight boxes of the board.
    explicit Snapshot(FormFixture &f)
        : model(f.form->model()),
          preview(f.form->findChild<widgets::ImageView *>("EndImage")->picture().cacheKey()),
          clipper(f.form->clipper().picture().cacheKey())
    {
        for (int k = 0; k < 8; ++k) {
            positions << f.boxAt(k);
            pieces << f.form->piece(k)->picture().cacheKey();
        }
    }
    // Compares the piece and hole coordinates rather than the whole model, together with every
    // recorded position and picture key.
    bool operator==(const Snapshot &o) const
    {
        return model.PieceCol == o.model.PieceCol && model.PieceRow == o.model.PieceRow
               && model.HoleCol == o.model.HoleCol && model.HoleRow == o.model.HoleRow
               && positions == o.positions && pieces == o.pieces && preview == o.preview
               && clipper == o.clipper;
    }
};

// Adds a scripted file chooser and captures how the last decode ended.
struct LoadFixture : FormFixture
{
    // Handed to the form as a unique_ptr in the constructor, so the form owns and deletes it; the
    // fixture keeps only this raw pointer for scripting answers and counting dialogs.
    FakeChooser *chooser = new FakeChooser;
    // How the last decode for the board ended.
    decoder::DecodeResult decoded;
    // Serves as the context of the finished connection, so the lambda that writes into 'decoded'
    // is disconnected when the fixture is destroyed.
    QObject listener;

    LoadFixture()
    {
        // Must happen before any load, otherwise the form would show its real dialog.
        form->setFileChooser(std::unique_ptr<widgets::FileChooser>(chooser));
        QObject::connect(&form->decodeProcess(), &decoder::DecodeProcess::finished, &listener,
                         [this](const decoder::DecodeResult &result) { decoded = result; });
    }
    decoder::DecodeFailure::Cause failure() const { return decoded.failure.cause; }

    // Five fixed moves that leave the board unsolved, so a test can see that a successful load
    // resets the board to solved.
    void scramble()
    {
        for (int k : {5, 4, 1, 0, 3})
            form->puzzle().TryMove(std::int16_t(k));
        QVERIFY(!form->model().isSolved());
    }
};

} // namespace

class TestLoadPicture : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnAScrambledBoard_data();
    void loadsOnAScrambledBoard();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void cancelChangesNothing();
    void sameFileTwice();
    void transparencyShowsTheWindowColour();
    void misbehavingHelperChangesNothing_data();
    void misbehavingHelperChangesNothing();
    void slowPictureIsCutOffAtTheBudget();
    void escapeCancelsWhileInputIsHeld();
    void aSecondPictureWhileOneDecodesIsIgnored();
    void closingDuringALoadEndsTheHelperAndKeepsThePosition();
    void pictureNamedOutsideTheDialog_data();
    void pictureNamedOutsideTheDialog();
    void drops_data();
    void drops();
    void noDropUnderTheVersionWindow();
    void openOfAPreviewedFile_data();
    void openOfAPreviewedFile();
    void aPictureNamedAtStartDecodesWhileTheWindowBuilds_data();
    void aPictureNamedAtStartDecodesWhileTheWindowBuilds();
    void fuzzRegressions();
    void triggers_data();
    void triggers();

private:
    // Holds the files written by the data functions; it lives as long as the test object, so paths
    // stay valid across rows.
    ScratchFolder dir_;
};

void TestLoadPicture::loadsOnAScrambledBoard_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    const QImage picture = fixtures::nineColours(300, 200);
    // BMP and GIF rows expect the full 300 x 200 because those decoders do not scale while
    // reading.
    QTest::newRow("bmp") << dir_.write("p.bmp", fixtures::encoded(picture, "BMP")) << picture.size();
    // Decoders that can scale while reading give the smallest size that covers the board
    // (3 x 76 by 3 x 63 pixels) and the preview, keeping the picture's aspect.
    QTest::newRow("jpeg") << dir_.write("p.jpg", fixtures::encoded(picture, "JPG")) << QSize(284, 189);
    QTest::newRow("gif") << dir_.write("p.gif", fixtures::encoded(picture, "GIF")) << picture.size();
    // PNG is listed with the scaled size too. Worked example: the board needs 228 x 189, and at
    // 300:200 a height of 189 needs a width of 283.5, rounded to 284.
    QTest::newRow("png") << dir_.write("p.png", fixtures::encoded(picture, "PNG")) << QSize(284, 189);
    // A picture smaller than the board is kept at its own size, 7 x 7.
    QTest::newRow("7 x 7") << dir_.write("s.bmp", fixtures::encoded(fixtures::nineColours(7, 7), "BMP")) << QSize(7, 7);
    const QImage large = fixtures::nineColours(4000, 3000);
    // Scaled from 4000 x 3000: a height of 189 at 4:3 gives a width of 252, which already covers
    // 228. The non-ASCII upper-case name checks path encoding and a case-insensitive extension.
    QTest::newRow("large photo, Japanese name") << dir_.write("大きな写真.JPG", fixtures::encoded(large, "JPG"))
                                                << QSize(252, 189);
}

void TestLoadPicture::loadsOnAScrambledBoard()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    LoadFixture f;
    f.scramble();
    f.chooser->answers = {path};
    f.loadPicture();

    // A load always resets to the solved position, whatever the scramble left.
    QVERIFY(f.form->model().isSolved());
    // Rows start at 0, 67 and 134 and columns step by 80. For example, piece 7 is at column 7 % 3
    // = 1 and row 7 / 3 = 2, giving (80, 134).
    const int tops[] = {0, 67, 134};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(f.boxAt(k), QPoint(80 * (k % 3), tops[k / 3]));
        const QImage shown = f.form->piece(k)->picture().toImage();
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        const QColor expected = fixtures::cellColour(k);
        // A tolerance of 40 per channel absorbs JPEG's lossy colours and the blending from
        // scaling.
        QVERIFY2(qAbs(centre.red() - expected.red()) < 40 && qAbs(centre.green() - expected.green()) < 40
                     && qAbs(centre.blue() - expected.blue()) < 40,
                 qPrintable(QStringLiteral("piece %1 shows %2").arg(k).arg(centre.name())));
    }
    const QImage preview = f.form->findChild<widgets::ImageView *>("EndImage")->picture();
    QCOMPARE(preview.size(), size);
    QCOMPARE(f.form->clipper().picture().cacheKey(), preview.cacheKey()); // one read, shared
    // After a load the form is expected to be in pixel scale mode.
    QCOMPARE(f.form->scaleMode(), platform::ScaleMode::Pixels);
}

void TestLoadPicture::badFilesChangeNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    // Damaged files whose decoder still gives a whole picture (the missing part filled in);
    // every other bad file must be refused, and one that starts to load is a regression.
    const QSet<QString> decodeAnyway = {"truncated.bmp", "truncated.gif", "corrupt.gif"};
    // Each bad file is written under its own name, which becomes the row name, so a failing row
    // names the file.
    for (const auto &[name, bytes] : fixtures::badFiles())
        QTest::newRow(qPrintable(name)) << dir_.write(name, bytes) << decodeAnyway.contains(name);
    // A path that does not exist and a folder path both go through the same dialog path and must
    // be refused.
    QTest::newRow("missing") << dir_.filePath("missing.bmp") << false;
    QTest::newRow("folder") << dir_.path() << false;
}

void TestLoadPicture::badFilesChangeNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    LoadFixture f;
    f.scramble();
    const Snapshot before(f);
    f.chooser->answers = {path};
    f.loadPicture();
    // Exactly one dialog: a failed load must not reopen the chooser.
    QCOMPARE(f.chooser->shown, 1);
    if (loads) {
        // failureText turns the decode result into a message, so a failure here shows why the
        // decode failed.
        QVERIFY2(f.decoded.ok(), failureText(f.decoded).constData());
        QCOMPARE(f.failure(), Cause::None);
        QVERIFY(f.form->model().isSolved());
        QVERIFY(Snapshot(f).preview != before.preview);
    } else {
        QVERIFY(!f.decoded.ok());
        QVERIFY(f.failure() != Cause::None);
        // The failure must name the file the user chose.
        QCOMPARE(f.decoded.failure.file, path);
        QVERIFY(Snapshot(f) == before);
    }
}

void TestLoadPicture::cancelChangesNothing()
{
    LoadFixture f;
    f.scramble();
    const Snapshot before(f);
    // The chooser has no scripted answer, so the dialog is cancelled.
    f.loadPicture();
    QCOMPARE(f.chooser->shown, 1);
    QVERIFY(Snapshot(f) == before);
}

// Loading the same path a second time must still reset the board, not be skipped as already
// loaded.
void TestLoadPicture::sameFileTwice()
{
    LoadFixture f;
    const QString path = dir_.write("twice.png", fixtures::encoded(fixtures::nineColours(30, 30), "PNG"));
    for (int i = 0; i < 2; ++i) {
        f.scramble();
        f.chooser->answers = {path};
        f.loadPicture();
        QVERIFY(f.form->model().isSolved());
        QCOMPARE(f.boxAt(7), QPoint(80, 134));
    }
}

void TestLoadPicture::transparencyShowsTheWindowColour()
{
    // The left third of the picture is fully transparent, the rest opaque red.
    QImage picture(90, 60, QImage::Format_ARGB32);
    // The transparent band covers x 0 to 29 of 90, the left third, which after scaling falls
    // inside the pieces of column 0.
    picture.fill(Qt::red);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 30; ++x)
            picture.setPixelColor(x, y, Qt::transparent);
    LoadFixture f;
    f.chooser->answers = {dir_.write("clear.png", fixtures::encoded(picture, "PNG"))};
    f.loadPicture();
    // Grabbing needs an exposed window so the pieces paint over the window background.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QColor background = f.form->palette().color(QPalette::Window);
    const QImage piece0 = f.form->piece(0)->grab().toImage();
    const QImage piece1 = f.form->piece(1)->grab().toImage();
    // Piece 0 lies in column 0, inside the transparent band, so it shows the window colour; piece
    // 1 lies in the red part.
    QCOMPARE(piece0.pixelColor(40, 33), background);
    QCOMPARE(piece1.pixelColor(40, 33), QColor(Qt::red));
    const QImage preview = f.form->findChild<widgets::ImageView *>("EndImage")->grab().toImage();
    // On the preview, x 20 falls in the transparent third and x 120 in the red part.
    QCOMPARE(preview.pixelColor(20, 64), background);
    QCOMPARE(preview.pixelColor(120, 64), QColor(Qt::red));
}

void TestLoadPicture::misbehavingHelperChangesNothing_data()
{
    QTest::addColumn<QByteArray>("hook");
    // Each hook is passed as the helper's argument and selects one way for it to misbehave.
    QTest::newRow("crashes") << QByteArray("crash");
    QTest::newRow("writes garbage") << QByteArray("garbage");
    QTest::newRow("tries to open a file") << QByteArray("open");
}

void TestLoadPicture::misbehavingHelperChangesNothing()
{
    QFETCH(QByteArray, hook);
    LoadFixture f;
    // Swaps in a test build of the decode helper, started with the hook as its argument.
    f.form->decodeProcess().setProgram(QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks"),
                                       {QString::fromLatin1(hook)});
    const QString good = dir_.write("good.png", fixtures::encoded(fixtures::nineColours(90, 60), "PNG"));
    f.scramble();
    const Snapshot before(f);
    f.chooser->answers = {good};
    f.loadPicture();
    // The same helper without a hook argument is used for the follow-up load, which must solve the
    // board.
    f.form->decodeProcess().setProgram(QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks"));
    QVERIFY(Snapshot(f) == before);
    // The game goes on: the next load works.
    f.chooser->answers = {good};
    f.loadPicture();
    QVERIFY(f.form->model().isSolved());
}

void TestLoadPicture::slowPictureIsCutOffAtTheBudget()
{
    LoadFixture f;
    // Half a second is shorter than the slow JPEG's decode, so the helper must be stopped and the
    // load reported as out of time.
    f.form->decodeProcess().setBudget(std::chrono::milliseconds(500));
    f.scramble();
    const Snapshot before(f);
    f.chooser->answers = {dir_.write("slow.jpg", fixtures::slowJpeg(2000))};
    f.loadPicture();
    QVERIFY(Snapshot(f) == before);
    QCOMPARE(f.failure(), Cause::OutOfTime);
}

void TestLoadPicture::escapeCancelsWhileInputIsHeld()
{
    LoadFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // Five minutes is far longer than the test, so the decode still runs when Escape is sent.
    f.form->decodeProcess().setBudget(std::chrono::minutes(5)); // only Escape ends this wait
    const Snapshot before(f);
    f.chooser->answers = {dir_.write("slow.jpg", fixtures::slowJpeg(20000))};
    f.form->LoadPictureCommand(); // returns at once: the picture decodes meanwhile
    // Gives the helper time to start, so the load is truly in flight when the checks run.
    QTest::qWait(300);
    QVERIFY(f.form->loadingPicture());
    // Input is held while loading, and the wait cursor must be set as an override for that time.
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    // The window still paints while it waits.
    QVERIFY(!f.form->grab().isNull());
    // Piece 5 stands beside the empty cell, Ctrl+S would shuffle, Enter press Start, Ctrl+L
    // open a second dialog: none may act now.
    QTest::mouseClick(f.form->piece(5), Qt::LeftButton);
    QTest::keyClick(f.form.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(f.form.get(), Qt::Key_Return);
    QTest::keyClick(f.form.get(), Qt::Key_L, Qt::ControlModifier);
    // Still 1: Ctrl+L during the load must not open a second dialog.
    QCOMPARE(f.chooser->shown, 1);
    QVERIFY(Snapshot(f) == before);
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    // Escape only asks for a cancel; the fixture waits for the finish signal before the result is
    // read.
    f.waitForLoad();
    QCOMPARE(f.failure(), Cause::Cancelled);
    QVERIFY(Snapshot(f) == before);
    QVERIFY(!QApplication::overrideCursor());
    QTest::mouseClick(f.form->piece(5), Qt::LeftButton); // and input is back
    // Piece 5 moved into the empty cell, so its row changed to 2; this proves clicks reach the
    // board again.
    QCOMPARE(f.form->model().PieceRow[5], 2);
}

void TestLoadPicture::aSecondPictureWhileOneDecodesIsIgnored()
{
    LoadFixture f;
    f.form->decodeProcess().setBudget(std::chrono::minutes(5));
    const QString slow = dir_.write("slow.jpg", fixtures::slowJpeg(20000));
    const QString good = dir_.write("good.png", fixtures::encoded(fixtures::nineColours(90, 60), "PNG"));
    // Counts finish signals, to prove the ignored second request never ends a load of its own.
    QSignalSpy finished(f.form.get(), &Form1::pictureLoadFinished);
    f.form->LoadPictureFile(slow);
    const pid_t helper = f.form->decodeProcess().helperProcess();
    QVERIFY(helper > 0);
    f.form->LoadPictureFile(good); // a drop or the command line while the first decodes
    // The same helper process still runs, so the second request neither replaced nor restarted it.
    QCOMPARE(f.form->decodeProcess().helperProcess(), helper);
    QVERIFY(f.form->loadingPicture());
    // Cancels the slow decode directly so the test does not wait for the budget.
    f.form->decodeProcess().cancel();
    f.waitForLoad();
    QCOMPARE(finished.count(), 1);
    // The one finish signal reports failure, since the slow decode was cancelled.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(f.form->clipper().picture().size() != QSize(90, 60)); // the second never loaded
}

void TestLoadPicture::closingDuringALoadEndsTheHelperAndKeepsThePosition()
{
    // Clears stored settings so the check below sees only what this close wrote.
    removeSettings();
    LoadFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // A known position that the close must save.
    f.form->move(321, 234);
    f.form->decodeProcess().setBudget(std::chrono::minutes(5));
    f.form->LoadPictureFile(dir_.write("slow.jpg", fixtures::slowJpeg(20000)));
    const pid_t helper = f.form->decodeProcess().helperProcess();
    QVERIFY(helper > 0 && f.form->loadingPicture());
    f.form->close(); // the window manager's close, which input held off does not stop
    // The form records one end code, 0, for the close.
    QCOMPARE(f.endCodes, QList<int>{0});
    // The helper is gone (killed at once, reaped from the event loop), not left to decode for
    // the rest of its budget.
    QVERIFY(QTest::qWaitFor([helper] { return kill(helper, 0) != 0; }, 5000));
    QFile kept(settingsFile());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    // The settings file text is printed on failure so the missing keys can be seen.
    QVERIFY2(text.contains("Top=") && text.contains("Left="), text.constData());
}

void TestLoadPicture::pictureNamedOutsideTheDialog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    const QByteArray png = fixtures::encoded(fixtures::nineColours(90, 60), "PNG");
    // A non-ASCII name with a space checks that the path reaches the helper unchanged.
    QTest::newRow("a picture, Japanese name with a space") << dir_.write("夏の 写真.png", png) << true;
    // A .jpg name holding text: the extension must not be trusted.
    QTest::newRow("not a picture") << dir_.write("notes.jpg", "just text") << false;
    QTest::newRow("missing") << dir_.filePath("gone.png") << false;
}

void TestLoadPicture::pictureNamedOutsideTheDialog()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    LoadFixture f;
    f.scramble();
    const Snapshot before(f);
    f.form->LoadPictureFile(path);
    f.waitForLoad();
    // Naming a file directly never opens the dialog.
    QCOMPARE(f.chooser->shown, 0);
    if (loads) {
        QVERIFY(f.form->model().isSolved());
        QCOMPARE(f.form->clipper().picture().size(), QSize(90, 60));
    } else {
        QVERIFY(Snapshot(f) == before);
    }
}

namespace {

// Drags 'data' over the main window and drops it, as a file manager would; true when the
// window took the drag.
bool dragAndDrop(Form1 *form, QMimeData *data)
{
    // A point inside piece 4, mapped into window coordinates, so the drop lands on the board.
    const QPoint where = form->piece(4)->mapTo(form, QPoint(10, 10));
    QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &enter);
    const bool taken = enter.isAccepted();
    if (taken) {
        // A drop is only sent when the enter event was accepted, as a real drag would behave.
        QDropEvent drop(QPointF(where), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &drop);
    }
    QCoreApplication::processEvents(); // the load runs once the drop has been answered
    return taken;
}

} // namespace

void TestLoadPicture::drops_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QSize>("loaded");
    // Each row's files are written once here and referenced by URL.
    const QUrl picture = QUrl::fromLocalFile(dir_.write("drop.png", fixtures::encoded(fixtures::nineColours(60, 45), "PNG")));
    const QUrl other = QUrl::fromLocalFile(dir_.write("other.bmp", fixtures::encoded(fixtures::nineColours(30, 30), "BMP")));
    const QUrl broken = QUrl::fromLocalFile(dir_.write("broken.png", "not a picture"));
    QTest::newRow("a picture") << QList<QUrl>{picture} << QString() << true << QSize(60, 45);
    // With two URLs only the first is loaded, so the result is the 30 x 30 picture.
    QTest::newRow("two pictures: the first") << QList<QUrl>{other, picture} << QString() << true << QSize(30, 30);
    // A broken file is still accepted as a drag and then fails in the decoder, leaving the board
    // as it was.
    QTest::newRow("a broken file: taken, changes nothing") << QList<QUrl>{broken} << QString() << true << QSize();
    // Plain text, a folder and a remote URL must be refused at drag-enter.
    QTest::newRow("text") << QList<QUrl>() << "夏の写真" << false << QSize();
    QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(dir_.path())} << QString() << false << QSize();
    QTest::newRow("a remote address") << QList<QUrl>{QUrl("https://example.org/photo.jpg")} << QString() << false << QSize();
}

void TestLoadPicture::drops()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QSize, loaded);
    LoadFixture f;
    f.scramble();
    const Snapshot before(f);
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QCOMPARE(dragAndDrop(f.form.get(), &data), taken);
    f.waitForLoad();
    // An invalid QSize marks rows where nothing may load.
    if (loaded.isValid()) {
        // The decode finishes after the drop returns, so the test waits for the board to become
        // solved.
        QVERIFY(QTest::qWaitFor([&] { return f.form->model().isSolved(); }));
        QCOMPARE(f.form->clipper().picture().size(), loaded);
    } else {
        QVERIFY(Snapshot(f) == before);
    }
}

void TestLoadPicture::noDropUnderTheVersionWindow()
{
    LoadFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const Snapshot before(f);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.write("drop.png", fixtures::encoded(fixtures::nineColours(60, 45), "PNG")))});
    bool taken = true;
    // Opens the version window from its menu action; it is modal, so the drag below happens while
    // it is up.
    f.form->findChild<QAction *>("m_Ver")->trigger();
    auto *window = openModal<about::Form2>();
    QVERIFY(window);
    taken = dragAndDrop(f.form.get(), &data);
    // Closes the version window with its button.
    window->findChild<QPushButton *>("Command1")->click();
    // Checked after the window is closed, so a failure does not leave the modal window open.
    QVERIFY(!taken);
    QCoreApplication::processEvents();
    QVERIFY(Snapshot(f) == before);
}

namespace {

// The colour at the middle of grid cell 'k' of 'picture'.
QColor cellMiddle(const QImage &picture, int k)
{
    // Worked example: for cell 4 of a 300 x 200 picture, x = 3 * 300 / 6 = 150 and y = 3 * 200 / 6
    // = 100, the centre of the middle cell.
    return picture.pixelColor((2 * (k % 3) + 1) * picture.width() / 6, (2 * (k / 3) + 1) * picture.height() / 6);
}

} // namespace

void TestLoadPicture::openOfAPreviewedFile_data()
{
    // What happens to the file between its preview and Open; whether Open takes the preview's
    // picture or decodes again.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");
    // Only an unchanged file at the same path may reuse the preview's picture.
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("written over") << "write" << false;
    QTest::newRow("replaced by another file") << "rename" << false;
    // Puts back the old access and modification times after writing over the file.
    QTest::newRow("written over, old times put back") << "restore times" << false;
    // The copy holds the same bytes but has another path, so the preview does not count for it.
    QTest::newRow("Open names a copy") << "copy" << false;
}

void TestLoadPicture::openOfAPreviewedFile()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    // A folder of its own, so the rewrites here do not touch files of other tests.
    ScratchFolder folder;
    // BMP: another picture of the same size is a file of the same size.
    const QImage first = fixtures::nineColours(300, 200);
    QImage second(first.size(), QImage::Format_RGB32);
    second.fill(Qt::black);
    const QString path = folder.write("photo.bmp", fixtures::encoded(first, "BMP"));

    // With the open dialog's own preview source, as the dialog asks it.
    FormFixture f;
    // Uses the form's own preview source, so the picture it keeps is the one a later Open can
    // reuse.
    HelperPreview *preview = f.form->previewSource();
    QVERIFY(preview);
    std::optional<widgets::PreviewResult> shown;
    QObject::connect(preview, &widgets::PreviewSource::ready, preview,
                     [&shown](const QString &, const widgets::PreviewResult &result) { shown = result; });
    // Asks for a preview as the dialog would, and waits up to 20 seconds for the helper to answer.
    preview->request(path, widgets::FilePreview::Area);
    QVERIFY(QTest::qWaitFor([&shown] { return shown.has_value(); }, 20000));
    QVERIFY(!shown->picture.isNull());

    QString opened = path;
    struct stat was{};
    // Records size and times before any change; the "restore times" row puts these back.
    QCOMPARE(stat(QFile::encodeName(path).constData(), &was), 0);
    if (change == "write") {
        folder.write("photo.bmp", fixtures::encoded(second, "BMP"));
    } else if (change == "rename") {
        // Writes the second picture to another name and renames it over the previewed path, so the
        // path now names a different file.
        QCOMPARE(std::rename(QFile::encodeName(folder.write("new.bmp", fixtures::encoded(second, "BMP"))).constData(),
                             QFile::encodeName(path).constData()), 0);
    } else if (change == "restore times") {
        // Same size, same modification time: only the change time tells.
        QImage other(first.size(), first.format());
        other.fill(Qt::white);
        folder.write("photo.bmp", fixtures::encoded(other, "BMP"));
        // Only the access and modification times can be set; the change time still moves on the
        // rewrite.
        const timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        // Confirms the rewrite kept the same size, so neither size nor modification time can tell
        // the files apart.
        QCOMPARE(QFileInfo(path).size(), qint64(was.st_size));
    } else if (change == "copy") {
        opened = folder.filePath("copy.bmp");
        QVERIFY(QFile::copy(path, opened));
    }

    // From now on any decode for the board fails: an Open that decodes says so.
    f.form->decodeProcess().setProgram(folder.filePath("no-helper"));
    QSignalSpy finished(f.form.get(), &Form1::pictureLoadFinished);
    f.form->LoadPictureFile(opened);
    QVERIFY(finished.wait(20000));
    // true can only come from the preview's picture, since any decode now fails.
    QCOMPARE(finished.first().first().toBool(), kept);
    if (kept) {
        QVERIFY(f.form->model().isSolved());
        // All nine cells of the grid are checked against the first picture's colours.
        for (int k = 0; k < 9; ++k)
            QCOMPARE(cellMiddle(f.form->clipper().picture(), k), fixtures::cellColour(k));
    }
}

void TestLoadPicture::aPictureNamedAtStartDecodesWhileTheWindowBuilds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a picture") << "start.png" << true;
    QTest::newRow("nothing by that name") << "missing.png" << false;
}

void TestLoadPicture::aPictureNamedAtStartDecodesWhileTheWindowBuilds()
{
    QFETCH(QString, name);
    QFETCH(bool, loads);
    ScratchFolder folder;
    folder.write("start.png", fixtures::encoded(fixtures::nineColours(300, 200), "PNG"));
    // Naming the file in the constructor starts the decode before the window is built.
    Form1 form(QStringLiteral(LUMINATA_BUILD_DIR), folder.filePath(name));
    // Before the window has its board, the helper has the picture.
    QVERIFY(form.loadingPicture());
    // A helper runs only when the file exists; for the missing name no helper is started.
    QCOMPARE(form.decodeProcess().helperProcess() > 0, loads);
    QSignalSpy finished(&form, &Form1::pictureLoadFinished);
    form.StartUp();
    // StartUp shows the default picture first; its key is kept to prove a failed start-up load
    // leaves it in place.
    const qint64 defaultPicture = form.clipper().picture().cacheKey();
    QVERIFY(!form.clipper().picture().isNull());
    QVERIFY(finished.wait(20000));
    // The finish signal's argument reports whether the start-up load succeeded.
    QCOMPARE(finished.first().first().toBool(), loads);
    if (loads) {
        QCOMPARE(cellMiddle(form.clipper().picture(), 4), fixtures::cellColour(4));
    } else {
        QCOMPARE(form.clipper().picture().cacheKey(), defaultPicture);
    }
}

void TestLoadPicture::fuzzRegressions()
{
    const QDir dir(QStringLiteral(LUMINATA_SOURCE_DIR "/tests/fuzz/regressions"));
    // The negative lookahead drops any file whose name starts with README from the list.
    const QStringList files = dir.entryList(QDir::Files).filter(QRegularExpression("^(?!README)"));
    if (files.isEmpty())
        QSKIP("the fuzzer has found nothing to keep yet");
    LoadFixture f;
    for (const QString &name : files) {
        // Moves a piece before each load, so every load starts from a changed board.
        f.form->puzzle().TryMove(5);
        f.chooser->answers = {dir.filePath(name)};
        f.loadPicture();
        // Only the board's consistency is required: a regression file may load or fail, but no
        // cell may be lost or doubled.
        QVERIFY2(f.form->model().holdsEveryCellOnce(), qPrintable(name));
        // Painting after each load checks that drawing the result does not fail.
        f.form->grab();
    }
}

void TestLoadPicture::triggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("click on the preview") << "click";
    QTest::newRow("Ctrl+L") << "Ctrl+L";
    QTest::newRow("menu 画像読込み") << "menu";
}

void TestLoadPicture::triggers()
{
    QFETCH(QString, trigger);
    LoadFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // Each row opens the dialog one way: a click on the preview, the shortcut or the menu action.
    if (trigger == "click")
        QTest::mouseClick(f.form->findChild<widgets::ImageView *>("EndImage"), Qt::LeftButton);
    else if (trigger == "Ctrl+L")
        QTest::keyClick(f.form.get(), Qt::Key_L, Qt::ControlModifier);
    else
        f.form->findChild<QAction *>("m_LodePic")->trigger();
    // Each trigger must open the chooser exactly once.
    QCOMPARE(f.chooser->shown, 1);
}

QTEST_MAIN(TestLoadPicture)
#include "tst_loadpicture.moc"
