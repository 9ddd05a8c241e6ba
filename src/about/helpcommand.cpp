#include "helpcommand.h"

#include "widgets/commondialog.h"
#include "platform/programfolder.h"

namespace about {

void HelpCommand(widgets::CommonDialog &dlg, const QString &programFolder)
{
    dlg.HelpCommand = widgets::HelpViewer::ContentsCommand;
    dlg.HelpFile = platform::joinPlain(programFolder, HelpFileName);
    dlg.ShowHelp();
}

} // namespace about
