/*
 * Shows in the viewer the path made by joining the program folder and the help file name.
 */
#include "helpcommand.h"

#include "widgets/helpviewer.h"
#include "platform/programfolder.h"

namespace about {

void HelpCommand(widgets::HelpViewer &viewer, const QString &programFolder)
{
    viewer.show(platform::joinPlain(programFolder, HelpFileName));
}

} // namespace about
