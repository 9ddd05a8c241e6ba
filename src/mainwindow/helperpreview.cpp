#include "helperpreview.h"

#include "decoder/words.h"

HelperPreview::HelperPreview(QString helperProgram, QObject *parent)
    : widgets::PreviewSource(parent), program_(std::move(helperProgram))
{
}

HelperPreview::~HelperPreview() = default;

void HelperPreview::request(const QString &path, QSize size)
{
    // A decoder of its own for each request: ending the last one ends its helper at once (its
    // answer, if any, is never heard), so no answer can be mistaken for another file's.
    working_ = std::make_unique<decoder::DecodeProcess>(program_);
    connect(working_.get(), &decoder::DecodeProcess::finished, this, [this, path](const decoder::DecodeResult &loaded) {
        // Without the file's name, which the dialog shows already.
        const QString refusal = loaded.ok() ? QString() : decoder::failureWords(loaded.failure);
        emit ready(path, widgets::PreviewResult{loaded.picture, loaded.fullSize, decodeprotocol::kindName(loaded.kind), refusal});
    });
    working_->start(path, size);
}

void HelperPreview::stop()
{
    working_.reset();
}

pid_t HelperPreview::helperProcess() const
{
    return working_ ? working_->helperProcess() : -1;
}
