#pragma once

#include <QByteArray>
#include <QtGlobal>

// Qt as the fuzzers want it, set before any Qt object exists.
inline void quietQt()
{
    qputenv("QT_LOGGING_RULES", "*=false"); // decoders complain about every broken input
    // No glib event dispatcher: with it, each of Qt's pool threads takes glib's per-thread slice
    // memory (2,032 bytes), which glib frees only as the thread ends, and the pool's threads end
    // as the process exits, under the leak check. Nothing here needs glib's loop.
    qputenv("QT_NO_GLIB", "1");
}
