/*
 * Turns stat data into a FileIdentity, folding each timespec into one nanosecond count so that
 * identities compare as plain integers.
 */
#include "fileidentity.h"

#include <QFile>

#include <sys/stat.h>

namespace decoder {

namespace {

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileIdentity identityOf(const struct stat &info)
{
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

std::optional<FileIdentity> identifyFile(const QString &path)
{
    struct stat info{};
    // An empty path, a failed stat call, or anything but a regular file gives no identity.
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return identityOf(info);
}

} // namespace decoder
