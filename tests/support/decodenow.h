#pragma once

#include "decoder/decodeprocess.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Starts a decode and runs the event loop until its answer comes (a minute at most): tests
// and tools that want one picture and nothing else meanwhile.
inline decoder::DecodeResult decodeNow(decoder::DecodeProcess &process, const QString &path, QSize needed)
{
    decoder::DecodeResult result;
    result.error = QStringLiteral("no answer");
    bool answered = false;
    // A loop that sleeps until something happens: polling would take a core from the helper.
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(
        &process, &decoder::DecodeProcess::finished, &loop, [&](const decoder::DecodeResult &answer) {
            result = answer;
            answered = true;
            loop.quit();
        });
    if (process.start(path, needed)) {
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        if (!answered)
            loop.exec();
    } else {
        result.error = QStringLiteral("busy");
    }
    QObject::disconnect(connection);
    return result;
}
