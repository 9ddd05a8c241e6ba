#pragma once

#include <QByteArray>
#include <QFile>

// A kB figure of this process from /proc/self/status ("VmRSS", "VmHWM"); -1 when absent.
inline long procStatusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
