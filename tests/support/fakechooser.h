#pragma once

#include "platform/commondialog.h"


#include <deque>
#include <optional>

// Answers the open dialog from a queue; an empty answer is a cancel.
class FakeChooser : public platform::FileChooser
{
public:
    // A std::deque: Qt 6.8's QList asserts when assigned a list after takeFirst().
    std::deque<std::optional<QString>> answers;
    int shown = 0;

    std::optional<QString> chooseFileToOpen(QWidget *) override
    {
        ++shown;
        if (answers.empty())
            return std::nullopt;
        const bool cancel = !answers.front();
        QString path = cancel ? QString() : *answers.front();
        answers.pop_front();
        if (cancel)
            return std::nullopt;
        return path;
    }
};
