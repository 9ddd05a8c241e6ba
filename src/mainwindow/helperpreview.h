#pragma once

#include "decoder/decodeprocess.h"
#include "widgets/filepreview.h"

#include <memory>

// Previews for the open dialog, made by the same locked-down helper and checks as the board's
// pictures, never in the game's process. One helper at a time: a new request ends the one at
// work before it starts its own.
class HelperPreview : public widgets::PreviewSource
{
public:
    explicit HelperPreview(QString helperProgram, QObject *parent = nullptr);
    ~HelperPreview() override;

    void request(const QString &path, QSize size) override;
    void stop() override;

    // The helper at work or waiting, -1 for none.
    pid_t helperProcess() const;

private:
    QString program_;
    std::unique_ptr<decoder::DecodeProcess> working_;
};
