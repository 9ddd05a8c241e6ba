#include "desktophelpviewer.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void DesktopHelpViewer::show(const QString &helpFile, std::int16_t)
{
    // Opening a file shows its contents first, the only topic asked for. Started detached,
    // without a shell, and nothing of its outcome is used.
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}

} // namespace platform
