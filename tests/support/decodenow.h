#pragma once

#include "decoder/decodeprocess.h"
#include "decoder/words.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

// Starts a decode and runs the event loop until its answer comes (a minute at most): tests
// and tools that want one picture and nothing else meanwhile. On an emulated processor (the
// arm64 check's machines, under TCG) the helper runs tens of times slower than on any real one:
// LUMINATA_BUDGET_FACTOR there multiplies the game's budget, where a test keeps it, and the wait.
inline int emulationFactor()
{
    return std::max(1, qEnvironmentVariableIntValue("LUMINATA_BUDGET_FACTOR"));
}

inline decoder::DecodeResult decodeNow(decoder::DecodeProcess &process, const QString &path, QSize needed)
{
    const int factor = emulationFactor();
    if (process.budget() == decoder::DecodeProcess::DefaultBudget)
        process.setBudget(decoder::DecodeProcess::DefaultBudget * factor);
    decoder::DecodeResult result;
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
        QTimer::singleShot(std::chrono::minutes(factor), &loop, &QEventLoop::quit);
        if (!answered)
            loop.exec();
        if (!answered)
            qWarning("decodeNow: no answer within %d minute(s)", factor);
    } else {
        qWarning("decodeNow: the decoder is busy");
    }
    QObject::disconnect(connection);
    return result;
}

// Why a decode gave no picture, for a failed check's message.
inline QByteArray failureText(const decoder::DecodeResult &result)
{
    return decoder::failureWordsWithFile(result.failure).toUtf8();
}
