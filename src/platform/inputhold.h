#pragma once

#include <QObject>

#include <functional>

namespace platform {

// While it lives, the program works on something the player waits for: the busy cursor shows,
// windows keep repainting, but no mouse press, key or shortcut reaches any of them, as under a
// modal dialog. Escape calls 'onEscape'.
class InputHold : public QObject
{
public:
    explicit InputHold(std::function<void()> onEscape);
    ~InputHold() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> onEscape_;
};

} // namespace platform
