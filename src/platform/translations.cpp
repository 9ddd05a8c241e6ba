/*
 * Loads Qt's own base translation for a locale and installs it in the application, reporting
 * whether both steps worked.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

bool installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    // Parented to the application, so an installed translator lives as long as it does.
    auto *translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // No qtbase file for the language: nothing is installed.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace platform
