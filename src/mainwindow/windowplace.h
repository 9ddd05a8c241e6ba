#pragma once

#include <QString>

#include <optional>

class QWidget;

// Where the main window stands, kept from one run to the next in the settings file: restored
// before the first show, saved as the program ends.
class WindowPlace
{
public:
    static const QString Section;

    explicit WindowPlace(QString settingsFile);

    // Moves 'window' to the kept position; where that would leave its title bar on no screen, or
    // nothing usable is kept, to the default offset on the primary screen.
    void restore(QWidget &window) const;
    // Keeps where 'window' stands now. Wayland does not tell, and the position stored on X11
    // then stays as it was. The system's words when the file cannot be written.
    std::optional<QString> save(const QWidget &window) const;

private:
    QString settingsFile_;
};
