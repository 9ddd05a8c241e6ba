#include "form1.h"

#include "helperpreview.h"
#include "about/form2.h"
#include "about/helpcommand.h"
#include "platform/fileopendialog.h"
#include "platform/fonts.h"
#include "platform/helpwindow.h"
#include "platform/imageview.h"
#include "platform/inputhold.h"
#include "platform/piecebox.h"
#include "platform/pictureloader.h"
#include "platform/programfolder.h"
#include "platform/settingsstore.h"
#include "platform/terminaltext.h"
#include "programicon.h"
#include "windowposition.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using platform::twipsRect;
using platform::twipsToPixels;

const QString Form1::Title = QStringLiteral("ルミナータ");
const QString Form1::SettingsSection = QStringLiteral("Setting");
const QString Form1::DefaultPictureName = QStringLiteral("Test.bmp");
const QString Form1::DecoderName = QStringLiteral("luminata-decode");

namespace {

const QString StartCaption = QStringLiteral("開   始");
const QString PreviewCaption = QStringLiteral("完成図");
const QString OpenTitle = QStringLiteral("画像を開く");
const QString OpenFilter = QStringLiteral(
    "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ(BMP)|*.bmp|ｼﾞｪｲﾍﾟｸﾞ(JPG)|*.jpg|ｼﾞﾌ(GIF)|*.gif");
// After the designed entries: every format the game reads (photos from phones among them), and
// any file at all.
const QString AddedFilter = QStringLiteral(
    "全ての対応画像(BMP,JPG,GIF,PNG,TIFF,WebP,HEIC,AVIF,JXL)"
    "|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif;*.jxl"
    "|全てのファイル(*.*)|*");

std::unique_ptr<platform::FileOpenDialog> openDialog(const QString &helper)
{
    auto dialog = std::make_unique<platform::FileOpenDialog>(OpenTitle, OpenFilter + QLatin1Char('|') + AddedFilter);
    dialog->setPreview(new platform::FilePreview(new HelperPreview(helper)));
    dialog->keepLayoutIn(Form1::Title);
    return dialog;
}

// Client area and controls in twips, as designed.
constexpr int ClientWidth = 6210;
constexpr int ClientHeight = 3015;
constexpr int PieceWidth = 1200;
constexpr int PieceHeight = 1000;
constexpr int RowTops[] = {0, 1000, 2010};

float storedEdge(const platform::SettingsStore &store, const QString &key)
{
    const QString text = store.read(Form1::SettingsSection, key,
                                     windowposition::formatTwips(windowposition::DefaultTwips));
    // A value that is no usable number would stop every start; the default serves instead.
    return windowposition::parseTwips(text).value_or(windowposition::DefaultTwips);
}

} // namespace

Form1::Form1(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent),
      programFolder_(programFolder),
      dlg(openDialog(platform::joinPlain(programFolder, DecoderName)), std::make_unique<platform::HelpWindowViewer>()),
      decoder_(platform::joinPlain(programFolder, DecoderName)),
      surface_(Pic, Pict),
      board_(surface_, surface_),
      endProgram_([](int code) { QCoreApplication::exit(code); })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Title);
    setWindowIcon(programIcon());
    // Fixed single border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    createControls();
    createMenus();
    setAcceptDrops(true);
    connect(&decoder_, &decoder::DecodeProcess::finished, this, &Form1::showDecodedPicture);
    setFixedSize(twipsToPixels(ClientWidth),
                 twipsToPixels(ClientHeight) + menuBar()->sizeHint().height());
}

Form1::~Form1()
{
    // The helper goes before the hold on input does.
    decoder_.cancel();
}

void Form1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight));
    setCentralWidget(client);

    for (int k = 0; k < board::PieceCount; ++k) {
        Pic[k] = new platform::PieceBox(k, client);
        Pic[k]->setObjectName(QStringLiteral("Pic%1").arg(k));
        Pic[k]->setGeometry(twipsRect((k % board::GridSide) * PieceWidth, RowTops[k / board::GridSide], PieceWidth, PieceHeight));
        connect(Pic[k], &platform::PieceBox::pressed, this, [this](int index) { board_.TryMove(static_cast<std::int16_t>(index)); });
    }

    Label1 = new QLabel(PreviewCaption, client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(platform::japaneseGothic(font(), 14.25));
    Label1->move(twipsRect(3800, 0, 855, 285).topLeft());
    Label1->adjustSize();

    EndImage = new platform::ImageView(client);
    EndImage->setObjectName(QStringLiteral("EndImage"));
    EndImage->setGeometry(twipsRect(3720, 350, 2415, 1935));
    connect(EndImage, &platform::ImageView::clicked, this, &Form1::LoadPictureCommand);

    OnStart = new QPushButton(StartCaption, client);
    OnStart->setObjectName(QStringLiteral("OnStart"));
    OnStart->setGeometry(twipsRect(3720, 2420, 2415, 495));
    OnStart->setDefault(true);
    connect(OnStart, &QPushButton::clicked, this, &Form1::shuffle);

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
    m_HelpShow = m_Help->addAction(QStringLiteral("ﾍﾙﾌﾟ"), this, [this] { about::HelpCommand(dlg, programFolder_); });
    m_HelpShow->setObjectName(QStringLiteral("m_HelpShow"));
    m_HelpShow->setShortcut(QKeySequence(Qt::Key_F1));
    m_Ver = m_Help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), this, [this] { about::showVersionWindow(this); });
    m_Ver->setObjectName(QStringLiteral("m_Ver"));
    m_Ver->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

QSize Form1::neededPictureSize() const
{
    const QRect preview = EndImage->contentsRect();
    const QRect piece = Pic[0]->contentsRect();
    const int width = std::max(preview.width(), piece.width() * board::GridSide);
    const int height = std::max(preview.height(), piece.height() * board::GridSide);
    return platform::toDevicePixels(QSizeF(width, height), devicePixelRatioF());
}

QImage Form1::loadDefaultPicture() const
{
    const QString path = platform::joinPlain(programFolder_, DefaultPictureName);
    platform::LoadedPicture loaded = platform::PictureLoader::load(path, neededPictureSize());
    if (!loaded.ok())
        throw StartUpError(QStringLiteral("既定の画像を読み込めません: %1")
                               .arg(loaded.error).toStdString());
    return loaded.picture;
}

void Form1::StartUp()
{
    const platform::SettingsStore store(Title);
    const float top = storedEdge(store, QStringLiteral("Top"));
    const float left = storedEdge(store, QStringLiteral("Left"));
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QRect primary = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    move(windowposition::reachable(QPoint(twipsToPixels(left), twipsToPixels(top)), width(),
                                   screens, primary));

    board_.CaptureHome();
    // Decoded once: the preview shows it, and the clipper cuts the same picture.
    EndImage->setPicture(loadDefaultPicture());
    Pict.setPicture(EndImage->picture());
    board_.CutPieces();
    board_.Model.HoleCol = board::SolvedHoleCol;
    board_.Model.HoleRow = board::SolvedHoleRow;
}

void Form1::ExitCommand()
{
    if (ending_)
        return;
    ending_ = true;
    // A picture still decoding is given up: its helper ends now, not with the program.
    decoder_.cancel();
    int code = 0;
    // Wayland does not tell where the window is: the position stored on X11 stays as it was.
    if (windowposition::positionKnown(QGuiApplication::platformName())) {
        try {
            platform::SettingsStore store(Title);
            const QPoint position = frameGeometry().topLeft();
            store.write(SettingsSection, QStringLiteral("Top"),
                        windowposition::formatTwips(float(platform::fromPixels(position.y(), platform::ScaleMode::Twips))));
            store.write(SettingsSection, QStringLiteral("Left"),
                        windowposition::formatTwips(float(platform::fromPixels(position.x(), platform::ScaleMode::Twips))));
            store.flush();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s: ウィンドウの位置を保存できません: %s\n", Title.toUtf8().constData(),
                         platform::terminalText(QString::fromLocal8Bit(error.what())).constData());
            code = 1;
        }
    }
    endProgram_(code);
}

void Form1::LoadPictureCommand()
{
    if (choosing_ || decoder_.decoding())
        return; // the dialog is open, or a picture decodes: input is held meanwhile anyway
    choosing_ = true;
    // The helper starts while the player chooses, so that it is ready when the choice is made.
    decoder_.prepare();
    dlg.ShowOpen(this, [this](bool chosen) {
        choosing_ = false;
        if (!chosen) {
            emit pictureLoadFinished(false); // cancelled: the board the player has stays
            return;
        }
        LoadPictureFile(dlg.FileName);
    });
}

void Form1::LoadPictureFile(const QString &path)
{
    // Input is held while a picture decodes, so nothing can ask for a second one; a drop or a
    // call that comes anyway is ignored rather than queued.
    if (decoder_.decoding())
        return;
    hold_ = std::make_unique<platform::InputHold>([this] { decoder_.cancel(); });
    // Decoded and checked in full before anything on screen changes, so a bad file leaves
    // everything as it was.
    decoder_.start(path, neededPictureSize());
}

void Form1::showDecodedPicture(const decoder::DecodeResult &loaded)
{
    hold_.reset();
    if (!loaded.ok()) {
        // No message on screen; one line for whoever started the program from a terminal.
        std::fprintf(stderr, "%s: %s\n", Title.toUtf8().constData(), platform::terminalText(loaded.error).constData());
        emit pictureLoadFinished(false);
        return;
    }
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
    event->accept();
    ExitCommand();
}

namespace {

// The local file a drag carries first, if it is one; folders, remote addresses and text are not.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return QString();
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return QString();
    const QFileInfo info(url.toLocalFile());
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
    // A helper starts while the player still holds the picture over the window.
    if (event->isAccepted())
        decoder_.prepare();
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    // Under the modal version window the main window takes nothing, drops included.
    if (!QApplication::activeModalWidget() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (QApplication::activeModalWidget() || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // After the drop has been answered, so that the program it came from is not kept waiting.
    QTimer::singleShot(0, this, [this, path] { LoadPictureFile(path); });
}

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
    board_.Shuffle(*random_);
}
