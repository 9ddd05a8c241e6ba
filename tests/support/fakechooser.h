#pragma once

#include "platform/commondialog.h"

#include <QList>

#include <optional>

// Answers the open dialog from a queue; an empty answer is a cancel.
class FakeChooser : public platform::FileChooser
{
public:
    QList<std::optional<QString>> answers;
    int shown = 0;

    std::optional<QString> chooseFileToOpen(QWidget *) override
    {
        ++shown;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};
