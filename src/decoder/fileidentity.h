#pragma once

#include <QString>

#include <optional>

struct stat;

namespace decoder {

// Which file, and which version of it, a picture was decoded from. The change time is there as
// well as the modification time: a copy that restores the old modification time still moves it.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

FileIdentity identityOf(const struct stat &info);
// The file at 'path' as it is now (links followed, as opening it follows them); none when
// nothing regular is there.
std::optional<FileIdentity> identifyFile(const QString &path);

} // namespace decoder
