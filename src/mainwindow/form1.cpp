/*
 * Builds the puzzle window from a fixed twips layout and wires its controls to the board and to
 * the picture-loading job. StartUp() must run once after construction: it restores the saved place
 * and cuts the first board from the default picture, which is read in-process. Later pictures
 * arrive from the decoding helper through PictureLoading's decoded signal into
 * showDecodedPicture(), which replaces the preview, the clipper's picture and the pieces together.
 * Ending goes through ExitCommand(), which runs once, stops any decode, saves the place and hands
 * the exit code to endProgram_.
 */
#include "form1.h"

#include "settingsfile.h"

#include "about/form2.h"
#include "about/helpcommand.h"
#include "decoder/words.h"
#include "picture/pictureloader.h"
#include "picture/sizes.h"
#include "platform/fonts.h"
#include "platform/programfolder.h"
#include "platform/terminaltext.h"
#include "programicon.h"
#include "widgets/helpwindow.h"
#include "widgets/imageview.h"
#include "widgets/piecebox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <optional>

using platform::twipsRect;
using platform::twipsToPixels;

const QString Form1::Title = QStringLiteral("ルミナータ");
const QString Form1::DefaultPictureName = QStringLiteral("Test.bmp");
const QString Form1::DecoderName = QStringLiteral("luminata-decode");

namespace {

const QString StartCaption = QStringLiteral("開   始");
const QString PreviewCaption = QStringLiteral("完成図");

// Client area and controls in twips, as designed.
constexpr int ClientWidth = 6210;
constexpr int ClientHeight = 3015;
constexpr int PieceWidth = 1200;
constexpr int PieceHeight = 1000;
// Top of each row in twips; the third row starts 10 twips lower than even 1000-twip spacing would
// put it.
constexpr int RowTops[] = {0, 1000, 2010};
constexpr int PreviewWidth = 2415;
constexpr int PreviewHeight = 1935;

} // namespace

// Members start in their declared order, so surface_ is built holding a reference to Pic while all
// its entries are still null; createControls() fills them later. board_ takes surface_ twice, as
// its boxes and as its clipper.
Form1::Form1(const QString &programFolder, const QString &firstPicture, QWidget *parent)
    : QMainWindow(parent),
      programFolder_(programFolder),
      loading_(this, platform::joinPlain(programFolder, DecoderName), [this] { return neededPictureSize(); }),
      place_(SettingsFile),
      help_(std::make_unique<widgets::HelpWindowViewer>()),
      surface_(Pic, Pict),
      board_(surface_, surface_),
      endProgram_([](int code) { QCoreApplication::exit(code); })
{
    // First of all: the helper decodes on another core while the window builds.
    if (!firstPicture.isEmpty())
        LoadPictureFile(firstPicture);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Title);
    setWindowIcon(programIcon());
    // Fixed single border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    createControls();
    createMenus();
    connect(&loading_, &PictureLoading::nothingChosen, this, [this] {
        emit pictureLoadFinished(false); // cancelled: the board the player has stays
    });
    connect(&loading_, &PictureLoading::decoded, this, &Form1::showDecodedPicture);
    // The menu bar sits above the client area, so its height is added to the designed client
    // height.
    setFixedSize(twipsToPixels(ClientWidth),
                 twipsToPixels(ClientHeight) + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight));
    setCentralWidget(client);

    for (int k = 0; k < board::PieceCount; ++k) {
        Pic[k] = new widgets::PieceBox(k, client);
        Pic[k]->setObjectName(QStringLiteral("Pic%1").arg(k));
        // Box k sits in column k % GridSide and row k / GridSide; that row must be one of the
        // three in RowTops.
        Pic[k]->setGeometry(twipsRect((k % board::GridSide) * PieceWidth, RowTops[k / board::GridSide], PieceWidth, PieceHeight));
        connect(Pic[k], &widgets::PieceBox::pressed, this, [this](int index) { board_.TryMove(static_cast<std::int16_t>(index)); });
    }

    Label1 = new QLabel(PreviewCaption, client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(platform::japaneseGothic(font(), 14.25));
    // Only the corner of the designed rectangle is used; adjustSize() then fits the label to its
    // text.
    Label1->move(twipsRect(3800, 0, 855, 285).topLeft());
    Label1->adjustSize();

    EndImage = new widgets::ImageView(client);
    EndImage->setObjectName(QStringLiteral("EndImage"));
    EndImage->setGeometry(twipsRect(3720, 350, PreviewWidth, PreviewHeight));
    connect(EndImage, &widgets::ImageView::clicked, this, &Form1::LoadPictureCommand);

    OnStart = new QPushButton(StartCaption, client);
    OnStart->setObjectName(QStringLiteral("OnStart"));
    OnStart->setGeometry(twipsRect(3720, 2420, 2415, 495));
    OnStart->setDefault(true);
    connect(OnStart, &QPushButton::clicked, this, &Form1::shuffle);

    // Tab walks the pieces in this order and then moves on to the Start button; each entry must be
    // a valid piece index.
    const int tabOrder[] = {0, 7, 1, 5, 6, 4, 2, 3};
    for (int i = 0; i + 1 < board::PieceCount; ++i)
        setTabOrder(Pic[tabOrder[i]], Pic[tabOrder[i + 1]]);
    setTabOrder(Pic[tabOrder[board::PieceCount - 1]], OnStart);
    Pic[0]->setFocus();
}

void Form1::createMenus()
{
    m_File = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    m_File->setObjectName(QStringLiteral("m_File"));
    m_LodePic = m_File->addAction(QStringLiteral("画像読込み"), this, &Form1::LoadPictureCommand);
    m_LodePic->setObjectName(QStringLiteral("m_LodePic"));
    m_LodePic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_Start = m_File->addAction(QStringLiteral("開始"), this, &Form1::shuffle);
    m_Start->setObjectName(QStringLiteral("m_Start"));
    m_Start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bar = m_File->addSeparator();
    bar->setObjectName(QStringLiteral("bar"));
    m_End = m_File->addAction(QStringLiteral("終了"), this, &Form1::ExitCommand);
    m_End->setObjectName(QStringLiteral("m_End"));
    m_End->setShortcut(QKeySequence(Qt::Key_F4));

    m_Help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    m_Help->setObjectName(QStringLiteral("m_Help"));
    m_HelpShow = m_Help->addAction(QStringLiteral("ﾍﾙﾌﾟ"), this, [this] { about::HelpCommand(*help_, programFolder_); });
    m_HelpShow->setObjectName(QStringLiteral("m_HelpShow"));
    m_HelpShow->setShortcut(QKeySequence(Qt::Key_F1));
    m_Ver = m_Help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), this, [this] { about::showVersionWindow(this); });
    m_Ver->setObjectName(QStringLiteral("m_Ver"));
    m_Ver->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

QSize Form1::neededPictureSize() const
{
    // The ratio is read at each call, so the size follows the screen the window is on at that
    // moment.
    return pictureSizeFor(devicePixelRatioF());
}

QSize Form1::pictureSizeFor(double ratio)
{
    // Each size is the box's designed pixels less the frame on both sides, so only the area inside
    // the frames is counted.
    const int pieceWidth = twipsToPixels(PieceWidth) - 2 * widgets::PieceBox::FrameWidth;
    const int pieceHeight = twipsToPixels(PieceHeight) - 2 * widgets::PieceBox::FrameWidth;
    const int previewWidth = twipsToPixels(PreviewWidth) - 2 * widgets::ImageView::FrameWidth;
    const int previewHeight = twipsToPixels(PreviewHeight) - 2 * widgets::ImageView::FrameWidth;
    // The larger of the preview and the whole grid is taken on each axis, so one picture is at
    // least as large as both.
    return picture::toDevicePixels(QSizeF(std::max(previewWidth, pieceWidth * board::GridSide),
                                          std::max(previewHeight, pieceHeight * board::GridSide)),
                                   ratio);
}

QImage Form1::loadDefaultPicture() const
{
    const QString path = platform::joinPlain(programFolder_, DefaultPictureName);
    // The default picture is decoded in the game's own process, not by the helper. A failure
    // becomes a StartUpError carrying the file and the loader's reason.
    const picture::LoadedPicture loaded = picture::PictureLoader::load(path, neededPictureSize());
    if (!loaded.ok())
        throw StartUpError(QStringLiteral("既定の画像を読み込めません: %1")
                               .arg(decoder::loadWords(path, loaded)).toStdString());
    return loaded.picture;
}

void Form1::StartUp()
{
    place_.restore(*this);
    board_.CaptureHome();
    // Decoded once: the preview shows it, and the clipper cuts the same picture.
    EndImage->setPicture(loadDefaultPicture());
    Pict.setPicture(EndImage->picture());
    board_.CutPieces();
}

void Form1::ExitCommand()
{
    // A second call, such as a close after the menu's end command, returns at once, so the place
    // is saved and the end requested only once.
    if (ending_)
        return;
    ending_ = true;
    // A picture still decoding is given up: its helper ends now, not with the program.
    loading_.cancel();
    int code = 0;
    // A place that cannot be saved still ends the program, but with exit code 1 and one line on
    // standard error.
    if (const std::optional<QString> why = place_.save(*this)) {
        std::fprintf(stderr, "%s: ウィンドウの位置を保存できません: %s\n", Title.toUtf8().constData(),
                     platform::terminalText(*why).constData());
        code = 1;
    }
    endProgram_(code);
}

void Form1::LoadPictureCommand()
{
    loading_.choose();
}

void Form1::LoadPictureFile(const QString &path)
{
    loading_.load(path);
}

void Form1::showDecodedPicture(const decoder::DecodeResult &loaded)
{
    // A failed decode leaves the preview, the clipper and the pieces as they were.
    if (!loaded.ok()) {
        // No message on screen; one line for whoever started the program from a terminal.
        std::fprintf(stderr, "%s: %s\n", Title.toUtf8().constData(),
                     platform::terminalText(decoder::failureWordsWithFile(loaded.failure)).constData());
        emit pictureLoadFinished(false);
        return;
    }
    // An exception at any later step leaves cut false, so the signal reports false even when the
    // preview already shows the new picture.
    bool cut = false;
    try {
        EndImage->setPicture(loaded.picture);
        Pict.setPicture(EndImage->picture());
        board_.ResetLayout();
        board_.CutPieces();
        cut = true;
    } catch (const std::exception &) {
        // Silent by design: the command ends at its first failure, and what was done stays.
    }
    emit pictureLoadFinished(cut);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The close is accepted before ExitCommand() runs, so the window closes even when saving its
    // place fails.
    event->accept();
    ExitCommand();
}

// The keypad flag is masked off, so keypad Enter counts as well; Enter with Shift, Ctrl or Alt
// goes on to the base class.
void Form1::keyPressEvent(QKeyEvent *event)
{
    // The Start button is the window's default button: Enter presses it wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OnStart->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Form1::shuffle()
{
    // random_ points at the window's own source unless a test has set another through
    // setRandomSource().
    board_.Shuffle(*random_);
}
