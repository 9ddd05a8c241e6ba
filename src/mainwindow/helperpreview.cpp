#include "helperpreview.h"

HelperPreview::HelperPreview(QString helperProgram, QObject *parent)
    : platform::PreviewSource(parent), program_(std::move(helperProgram))
{
}

HelperPreview::~HelperPreview() = default;

void HelperPreview::request(const QString &path, QSize size)
{
    // A decoder of its own for each request: ending the last one ends its helper at once (its
    // answer, if any, is never heard), so no answer can be mistaken for another file's.
    working_ = std::make_unique<decoder::DecodeProcess>(program_);
    connect(working_.get(), &decoder::DecodeProcess::finished, this, [this, path](const platform::LoadedPicture &loaded) {
        platform::PreviewResult result{loaded.picture, loaded.fullSize, loaded.kind, QString()};
        if (!loaded.ok()) {
            // The reason without the file's name, which the dialog shows already.
            const qsizetype after = loaded.error.indexOf(QStringLiteral(": "), path.size());
            result.refusal = loaded.error.startsWith(path) && after >= 0 ? loaded.error.mid(after + 2) : loaded.error;
        }
        emit ready(path, result);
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
