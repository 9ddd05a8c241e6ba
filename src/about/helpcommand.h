#pragma once

#include <QString>

namespace widgets {
class CommonDialog;
}

namespace about {

inline const QString HelpFileName = QStringLiteral("kelmo.hlp");

// Asks the help viewer for the contents of the help file in the program's folder. The file is
// not looked for: a missing one is the viewer's affair.
void HelpCommand(widgets::CommonDialog &dlg, const QString &programFolder);

} // namespace about
