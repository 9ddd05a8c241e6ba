#pragma once

#include "boardsurface.h"
#include "pictureloading.h"
#include "windowplace.h"

#include "board/puzzleboard.h"
#include "decoder/decodeprocess.h"
#include "picture/pictureclip.h"
#include "platform/randomsource.h"
#include "widgets/filechooser.h"
#include "widgets/helpviewer.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace widgets {
class ImageView;
class PieceBox;
} // namespace widgets

// A start-up that cannot build the first board; the message names the file and the reason.
class StartUpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The puzzle's main window: the board of eight pieces, the preview, the Start button, the menus.
// Loading a picture and keeping the window's place are jobs of their own that it owns.
class Form1 : public QMainWindow
{
    Q_OBJECT

public:
    static const QString Title;
    static const QString DefaultPictureName;
    static const QString DecoderName;

    // 'firstPicture', when given, starts decoding before the window is built, so that its decode
    // and the window's start overlap; it then loads as LoadPictureFile() loads it.
    explicit Form1(const QString &programFolder, const QString &firstPicture = QString(), QWidget *parent = nullptr);
    ~Form1() override;

    // Restores the kept position and builds the first board; run once before the first show.
    // Throws StartUpError when the default picture cannot be used.
    void StartUp();
    // Saves the position and ends the program.
    void ExitCommand();
    // Opens the file dialog and returns; the chosen picture then loads as LoadPictureFile()
    // loads it, and pictureLoadFinished() says how it ended, a cancelled dialog included.
    void LoadPictureCommand();
    // Loads a picture named outside the dialog (the command line, a drop) the way the dialog's
    // choice is loaded: all or nothing, silent on the screen, one line on standard error. The
    // picture decodes in the helper while the window lives on with its input held; Escape
    // gives up. A picture named while another decodes is ignored.
    void LoadPictureFile(const QString &path);
    // The smallest picture, in device pixels, that fills both the pieces and the preview on a
    // screen of 'ratio'; known before the window exists.
    static QSize pictureSizeFor(double ratio);
    // Whether a picture is being decoded for the board.
    bool loadingPicture() const { return loading_.loading(); }
    // Whether the open dialog of LoadPictureCommand() is waiting for the player.
    bool choosingPicture() const { return loading_.choosing(); }

    board::PuzzleBoard &puzzle() { return board_; }
    const board::BoardModel &model() const { return board_.Model; }
    widgets::PieceBox *piece(int k) const { return Pic[k]; }
    platform::ScaleMode scaleMode() const { return surface_.windowScaleMode(); }
    const picture::PictureClip &clipper() const { return Pict; }
    // The helper process that decodes the pictures the player chooses.
    decoder::DecodeProcess &decodeProcess() { return loading_.decodeProcess(); }
    // What makes the open dialog's previews (and keeps the last one for Open).
    HelperPreview *previewSource() const { return loading_.previewSource(); }

    // Seams for tests: the random source, the open dialog, the help viewer, and how the
    // program ends (QCoreApplication::exit).
    void setRandomSource(platform::RandomSource *random) { random_ = random; }
    void setFileChooser(std::unique_ptr<widgets::FileChooser> chooser) { loading_.setFileChooser(std::move(chooser)); }
    void setHelpViewer(std::unique_ptr<widgets::HelpViewer> viewer) { help_ = std::move(viewer); }
    void setProgramEnd(std::function<void(int)> end) { endProgram_ = std::move(end); }

signals:
    // A load has ended; 'shown' when the board has the picture and its pieces (false after a
    // cancelled dialog, a picture that did not load, or pieces that could not be cut).
    void pictureLoadFinished(bool shown);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    void createMenus();
    // The smallest picture, in device pixels, that fills both the pieces and the preview.
    QSize neededPictureSize() const;
    QImage loadDefaultPicture() const;
    // The helper's answer: the picture on the board, or one line on standard error.
    void showDecodedPicture(const decoder::DecodeResult &loaded);

    // The Start button and the menu item 開始: a new scramble from the window's random source.
    void shuffle();

    QString programFolder_;

    std::array<widgets::PieceBox *, board::PieceCount> Pic{};
    QLabel *Label1 = nullptr;
    widgets::ImageView *EndImage = nullptr;
    QPushButton *OnStart = nullptr;
    picture::PictureClip Pict;

    QMenu *m_File = nullptr;
    QAction *m_LodePic = nullptr;
    QAction *m_Start = nullptr;
    QAction *bar = nullptr;
    QAction *m_End = nullptr;
    QMenu *m_Help = nullptr;
    QAction *m_HelpShow = nullptr;
    QAction *m_Ver = nullptr;

    PictureLoading loading_;
    WindowPlace place_;
    std::unique_ptr<widgets::HelpViewer> help_;
    BoardSurface surface_;
    board::PuzzleBoard board_;
    platform::RandomSource ownRandom_;
    platform::RandomSource *random_ = &ownRandom_;
    std::function<void(int)> endProgram_;
    bool ending_ = false;
};
