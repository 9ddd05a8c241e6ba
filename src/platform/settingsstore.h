#pragma once

#include <QSettings>
#include <QString>

namespace platform {

// The per-user settings store: text values addressed by application, section and key.
// On Linux this is an INI file under $XDG_CONFIG_HOME named after the application.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &application);

    QString read(const QString &section, const QString &key, const QString &defaultValue) const;
    void write(const QString &section, const QString &key, const QString &value);
    // Puts the written values on disk in one atomic replace of the file;
    // throws std::runtime_error when it cannot.
    void flush();

    QString fileName() const { return settings_.fileName(); }

private:
    QSettings settings_;
};

} // namespace platform
