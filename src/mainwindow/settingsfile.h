#pragma once

#include <QString>

// The program's settings file (ルミナータ.conf under $XDG_CONFIG_HOME), where the window's place
// and the open dialog's layout are kept. It has the program's name, as the window's title has,
// but the two are not one: a title is shown, a file name found again.
inline const QString SettingsFile = QStringLiteral("ルミナータ");
