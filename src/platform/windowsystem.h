#pragma once

#include <QLatin1String>
#include <QString>

namespace platform {

// Whether Qt's platform plugin 'platformName' ("wayland", "wayland-egl", "xcb" ...) speaks
// Wayland itself rather than through XWayland.
inline bool isWayland(const QString &platformName)
{
    return platformName.startsWith(QLatin1String("wayland"));
}

} // namespace platform
