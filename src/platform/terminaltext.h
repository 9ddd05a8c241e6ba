#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// 'text' as UTF-8 that is safe to write to a terminal: control characters (C0, DEL, C1), the
// bidirectional overrides and lone surrogates are written as visible escapes (\x1b, \u202e),
// so that a file name or a helper's report cannot move the cursor, retitle the window, clear
// the screen or reorder what the player reads. Text of any script, emoji included, stays as it is.
QByteArray terminalText(const QString &text);

} // namespace platform
