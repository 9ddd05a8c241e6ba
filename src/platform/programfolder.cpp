#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString programFolder()
{
    // /proc/self/exe is already resolved, but a symlinked folder on other systems is not.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QFileInfo(executable).absolutePath();
}

QString joinPlain(const QString &folder, const QString &fileName)
{
    return folder + QDir::separator() + fileName;
}

} // namespace platform
