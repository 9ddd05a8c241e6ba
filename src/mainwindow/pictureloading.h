#pragma once

#include "decoder/decodeprocess.h"
#include "helperpreview.h"
#include "widgets/filechooser.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class InputHold;
}

// Loading a picture for the board: chosen in the open dialog, named outside it (the command
// line) or dropped on the window, then decoded in the helper while the window lives on with its
// input held. One picture at a time; Escape gives it up. It hands on the helper's answer and
// leaves the board to the window.
class PictureLoading : public QObject
{
    Q_OBJECT

public:
    // 'window' is where the dialog opens and drops land; 'neededSize' gives the smallest
    // picture, in device pixels, that fills what the window shows.
    PictureLoading(QWidget *window, const QString &helperProgram, std::function<QSize()> neededSize);
    ~PictureLoading() override;

    // Opens the file dialog and returns; nothingChosen() or decoded() follows.
    void choose();
    // Decodes the picture at 'path', unless the dialog's last preview was decoded from that
    // file as it is now, at the board's size; decoded() follows. A picture named while another decodes
    // is ignored rather than queued.
    void load(const QString &path);
    // Gives up the picture being decoded, if any: its helper ends now.
    void cancel();

    bool loading() const { return decoder_.decoding() || handingOver_; }
    bool choosing() const { return choosing_; }
    decoder::DecodeProcess &decodeProcess() { return decoder_; }
    // What makes the open dialog's previews; gone with the dialog that owns it.
    HelperPreview *previewSource() const { return preview_; }
    void setFileChooser(std::unique_ptr<widgets::FileChooser> chooser) { chooser_ = std::move(chooser); }

signals:
    // The dialog was cancelled.
    void nothingChosen();
    // The helper's answer, once input is back.
    void decoded(const decoder::DecodeResult &result);

protected:
    // Drops on the window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<QSize()> neededSize_;
    decoder::DecodeProcess decoder_;
    QPointer<HelperPreview> preview_;
    std::unique_ptr<widgets::FileChooser> chooser_;
    std::unique_ptr<platform::InputHold> hold_;
    bool choosing_ = false;
    bool handingOver_ = false; // a kept picture is on its way to decoded()
};
