/*
 * Starts the open dialog without waiting and stores the choice in FileName before telling the
 * caller. Help requests go to the viewer unchanged.
 */
#include "commondialog.h"

namespace widgets {

CommonDialog::CommonDialog(std::unique_ptr<FileChooser> chooser, std::unique_ptr<HelpViewer> viewer)
    : chooser_(std::move(chooser)), viewer_(std::move(viewer))
{
}

void CommonDialog::ShowOpen(QWidget *parent, std::function<void(bool chosen)> done)
{
    // The answer captures this, so the CommonDialog must outlive a dialog still open.
    chooser_->chooseFileToOpen(parent, [this, done = std::move(done)](std::optional<QString> chosen) {
        // FileName is set before done runs; a cancel keeps the previous name.
        if (chosen)
            FileName = *chosen;
        done(chosen.has_value());
    });
}

void CommonDialog::ShowHelp()
{
    viewer_->show(HelpFile, HelpCommand);
}

} // namespace widgets
