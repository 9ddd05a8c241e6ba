/*
 * Passes the window's open and help requests to the file chooser and help viewer it owns, and
 * keeps the chosen path in FileName.
 */
#include "commondialog.h"

namespace platform {

CommonDialog::CommonDialog(std::unique_ptr<FileChooser> chooser, std::unique_ptr<HelpViewer> viewer)
    : chooser_(std::move(chooser)), viewer_(std::move(viewer))
{
}

bool CommonDialog::ShowOpen(QWidget *parent)
{
    const std::optional<QString> chosen = chooser_->chooseFileToOpen(parent);
    // A cancelled dialog leaves FileName as it was.
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

void CommonDialog::ShowHelp()
{
    viewer_->show(HelpFile, HelpCommand);
}

} // namespace platform
