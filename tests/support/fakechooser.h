#pragma once

#include "widgets/filechooser.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <optional>

// Answers the open dialog from a queue, from the event loop as the real dialog does; an empty
// answer is a cancel.
class FakeChooser : public widgets::FileChooser
{
public:
    // A std::deque: Qt 6.8's QList asserts when assigned a list after takeFirst().
    std::deque<std::optional<QString>> answers;
    int shown = 0;

    void chooseFileToOpen(QWidget *, Answer done) override
    {
        ++shown;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // Not after the chooser, and the window that owns it, have gone.
        QTimer::singleShot(0, &alive_, [done = std::move(done), answer] { done(answer); });
    }

private:
    QObject alive_;
};
