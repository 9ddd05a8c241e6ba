#include "helpcommand.h"

#include "platform/commondialog.h"
#include "platform/programfolder.h"

namespace about {

void HelpCommand(platform::CommonDialog &dlg, const QString &programFolder)
{
    dlg.HelpCommand = platform::HelpViewer::ContentsCommand;
    dlg.HelpFile = platform::joinPlain(programFolder, HelpFileName);
    dlg.ShowHelp();
}

} // namespace about
