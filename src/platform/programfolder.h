#pragma once

#include <QString>

namespace platform {

// The folder that holds the running executable, symlinks resolved, without a trailing separator.
QString programFolder();

// Joins a folder and a file name as they stand: exactly one separator is put between them,
// none removed, so a folder that already ends in one gives two in a row.
QString joinPlain(const QString &folder, const QString &fileName);

} // namespace platform
