/*
 * Reads and writes text values under "section/key" in a QSettings store, and turns a failed sync
 * into an exception.
 */
#include "settingsstore.h"

#include <stdexcept>

namespace platform {

SettingsStore::SettingsStore(const QString &application)
    : settings_(QSettings::NativeFormat, QSettings::UserScope, application)
{
}

QString SettingsStore::read(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const QVariant value = settings_.value(section + QLatin1Char('/') + key);
    // A value that is not stored as text counts as absent, as does a missing one.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return defaultValue;
    return value.toString();
}

void SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    settings_.setValue(section + QLatin1Char('/') + key, value);
}

void SettingsStore::flush()
{
    settings_.sync();
    // sync() reports nothing itself: its status must be asked afterwards, and an access error
    // becomes an exception that names the file.
    if (settings_.status() == QSettings::AccessError)
        throw std::runtime_error("cannot write the settings file "
                                 + settings_.fileName().toStdString());
}

} // namespace platform
