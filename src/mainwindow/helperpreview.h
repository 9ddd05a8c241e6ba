#pragma once

#include "decoder/decodeprocess.h"
#include "widgets/filepreview.h"

#include <functional>
#include <memory>
#include <optional>

// Previews for the open dialog, made by the same locked-down helper and checks as the board's
// pictures, never in the game's process. One helper at a time: a new request ends the one at
// work before it starts its own.
//
// A preview is decoded at a size that also fills the board, and the last one is kept with the
// identity of the file it came from: Open of that file, unchanged, needs no second decode.
class HelperPreview : public widgets::PreviewSource
{
public:
    // 'boardNeed' gives the board's picture size in device pixels; none keeps previews at the
    // size asked.
    explicit HelperPreview(QString helperProgram, std::function<QSize()> boardNeed = {}, QObject *parent = nullptr);
    ~HelperPreview() override;

    void request(const QString &path, QSize size) override;
    void stop() override;

    // The last picture decoded, when it came from the file at 'path' as that file is now and
    // covers 'needed'.
    std::optional<decoder::DecodeResult> keptFor(const QString &path, QSize needed) const;

    // The helper at work or waiting, -1 for none.
    pid_t helperProcess() const;

private:
    struct Kept
    {
        QString path;
        QSize asked;
        decoder::DecodeResult result;
    };

    QString program_;
    std::function<QSize()> boardNeed_;
    std::unique_ptr<decoder::DecodeProcess> working_;
    std::optional<Kept> kept_;
};
