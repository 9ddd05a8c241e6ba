#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString programFolder()
{
    // /proc/self/exe is already resolved, but a symlinked folder on other systems is not. Before
    // the application object exists, Qt cannot say; the kernel can.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString executable = QFileInfo(path).canonicalFilePath();
    return QFileInfo(executable).absolutePath();
}

QString joinPlain(const QString &folder, const QString &fileName)
{
    return folder + QDir::separator() + fileName;
}

} // namespace platform
