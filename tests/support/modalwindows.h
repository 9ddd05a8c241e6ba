#pragma once

#include "widgets/filechooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QtTest>

#include <functional>
#include <optional>

// The program's modal window, if it is a Window; windows open modal without waiting, so it is
// there as soon as the call that opened it returns.
template <typename Window>
Window *openModal()
{
    return qobject_cast<Window *>(QApplication::activeModalWidget());
}

// Opens the dialog of 'chooser', does 'act' in it, and returns the dialog's answer once it
// has closed (nullopt for a cancel).
inline std::optional<QString> chooseWith(widgets::FileChooser &chooser, const std::function<void(QFileDialog *)> &act,
                                         QWidget *parent = nullptr)
{
    std::optional<std::optional<QString>> answer;
    chooser.chooseFileToOpen(parent, [&answer](std::optional<QString> chosen) { answer = std::move(chosen); });
    if (auto *dialog = openModal<QFileDialog>())
        act(dialog);
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000))
        qWarning("the open dialog gave no answer");
    return answer.value_or(std::nullopt);
}
