#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs 'act' on the modal window of type Window as soon as it is open (exec() blocks the test).
template <typename Window>
void whenModalShows(std::function<void(Window *)> act)
{
    QTimer::singleShot(0, [act] {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window)
            return whenModalShows<Window>(act);
        act(window);
    });
}
