#pragma once

#include <QString>

namespace widgets {
class HelpViewer;
}

namespace about {

inline const QString HelpFileName = QStringLiteral("kelmo.hlp");

// Asks 'viewer' for the contents of the help file in the program's folder. The file is not
// looked for: a missing one is the viewer's affair.
void HelpCommand(widgets::HelpViewer &viewer, const QString &programFolder);

} // namespace about
