/*
 * Restores and saves the main window's top-left corner as Top and Left values in twips, in the
 * Setting section of the settings file named at construction. restore falls back to the default
 * for each key that holds no usable number, converts to pixels, and lets reachable move the window
 * to the primary screen when its title bar would touch no screen. save writes only where the
 * window system reports positions, and returns the exception's text rather than throwing.
 */
#include "windowplace.h"

#include "windowposition.h"

#include "platform/settingsstore.h"
#include "platform/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

const QString WindowPlace::Section = QStringLiteral("Setting");

namespace {

const QString TopKey = QStringLiteral("Top");
const QString LeftKey = QStringLiteral("Left");

float storedEdge(const platform::SettingsStore &store, const QString &key)
{
    const QString text = store.read(WindowPlace::Section, key, windowposition::formatTwips(windowposition::DefaultTwips));
    // A value that is no usable number would stop every start; the default serves instead.
    return windowposition::parseTwips(text).value_or(windowposition::DefaultTwips);
}

QString inTwips(int pixels)
{
    return windowposition::formatTwips(float(platform::fromPixels(pixels, platform::ScaleMode::Twips)));
}

} // namespace

WindowPlace::WindowPlace(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

void WindowPlace::restore(QWidget &window) const
{
    const platform::SettingsStore store(settingsFile_);
    const float top = storedEdge(store, TopKey);
    const float left = storedEdge(store, LeftKey);
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    // Without a primary screen, the fallback offset is measured from the origin of an empty
    // rectangle.
    const QRect primary = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    window.move(windowposition::reachable(QPoint(platform::twipsToPixels(left), platform::twipsToPixels(top)),
                                          window.width(), screens, primary));
}

std::optional<QString> WindowPlace::save(const QWidget &window) const
{
    if (!windowposition::positionKnown(QGuiApplication::platformName()))
        return std::nullopt;
    try {
        platform::SettingsStore store(settingsFile_);
        // The frame's corner is the same outer corner that move places on restore, so a saved
        // position comes back unchanged.
        const QPoint position = window.frameGeometry().topLeft();
        store.write(Section, TopKey, inTwips(position.y()));
        store.write(Section, LeftKey, inTwips(position.x()));
        store.flush();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
    return std::nullopt;
}
