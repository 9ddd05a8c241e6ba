#pragma once

#include "decoder/decodeprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

// Starts a decode and runs the event loop until its answer comes (a minute at most): tests
// and tools that want one picture and nothing else meanwhile.
inline platform::LoadedPicture decodeNow(decoder::DecodeProcess &process, const QString &path, QSize needed)
{
    platform::LoadedPicture result{QImage(), QStringLiteral("no answer")};
    bool answered = false;
    const QMetaObject::Connection connection = QObject::connect(
        &process, &decoder::DecodeProcess::finished, [&](const platform::LoadedPicture &answer) {
            result = answer;
            answered = true;
        });
    if (process.start(path, needed)) {
        const QDeadlineTimer deadline(60'000);
        while (!answered && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    } else {
        result.error = QStringLiteral("busy");
    }
    QObject::disconnect(connection);
    return result;
}
