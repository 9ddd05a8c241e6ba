#pragma once

#include <QLocale>

class QCoreApplication;

namespace platform {

// Qt's own texts (dialog buttons, labels, notices) in the given language, as a native dialog
// would speak it; does nothing when Qt has no translation for it.
bool installQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale::system());

} // namespace platform
