#include "helperpreview.h"

#include "decoder/words.h"

HelperPreview::HelperPreview(QString helperProgram, std::function<QSize()> boardNeed, QObject *parent)
    : widgets::PreviewSource(parent), program_(std::move(helperProgram)), boardNeed_(std::move(boardNeed))
{
}

HelperPreview::~HelperPreview() = default;

void HelperPreview::request(const QString &path, QSize size)
{
    // Both the preview and the board are filled from one decode; the board's need is at most
    // a little larger than the preview's, so the preview hardly costs more.
    const QSize asked = boardNeed_ ? size.expandedTo(boardNeed_()) : size;
    // A decoder of its own for each request: ending the last one ends its helper at once (its
    // answer, if any, is never heard), so no answer can be mistaken for another file's.
    working_ = std::make_unique<decoder::DecodeProcess>(program_);
    connect(working_.get(), &decoder::DecodeProcess::finished, this,
            [this, path, asked](const decoder::DecodeResult &loaded) {
                if (loaded.ok())
                    kept_ = Kept{path, asked, loaded};
                else
                    kept_.reset();
                // Without the file's name, which the dialog shows already.
                const QString refusal = loaded.ok() ? QString() : decoder::failureWords(loaded.failure);
                emit ready(path, widgets::PreviewResult{loaded.picture, loaded.fullSize,
                                                        decodeprotocol::kindName(loaded.kind), refusal});
            });
    working_->start(path, asked);
}

void HelperPreview::stop()
{
    working_.reset();
}

std::optional<decoder::DecodeResult> HelperPreview::keptFor(const QString &path, QSize needed) const
{
    if (!kept_ || kept_->path != path || kept_->asked.width() < needed.width()
        || kept_->asked.height() < needed.height())
        return std::nullopt;
    // Checked now, at Open: a file written since its preview is decoded again.
    const std::optional<decoder::FileIdentity> now = decoder::identifyFile(path);
    if (!now || *now != kept_->result.file)
        return std::nullopt;
    return kept_->result;
}

pid_t HelperPreview::helperProcess() const
{
    return working_ ? working_->helperProcess() : -1;
}
