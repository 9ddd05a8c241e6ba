/*
 * Holds all user input away from the program for as long as one object lives. The constructor
 * shows the busy cursor and filters every event of the application; the destructor undoes both in
 * reverse order. Input events are swallowed, Escape runs the given callback, and everything else,
 * painting and timers included, goes through.
 */
#include "inputhold.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

namespace platform {

InputHold::InputHold(std::function<void()> onEscape) : onEscape_(std::move(onEscape))
{
    // Override cursors stack; the destructor pops this one.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Filtering the application object sees the events of every object, every window included.
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool InputHold::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted here, a key is no shortcut: menu commands stay asleep.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Escape reaches the callback only; like every other key, it goes no further.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && onEscape_)
            onEscape_();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // Paint, resize, timer and the other events pass, so windows keep drawing while input is held.
    default:
        return false;
    }
}

} // namespace platform
