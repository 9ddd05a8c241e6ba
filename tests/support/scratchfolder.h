#pragma once

#include <QFile>
#include <QTemporaryDir>

// A temporary folder that a test writes its files into, removed with the test.
class ScratchFolder : public QTemporaryDir
{
public:
    // Writes 'bytes' as the file 'name' in the folder and gives its path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            qFatal("cannot write the test file %s", qPrintable(file.fileName()));
        return file.fileName();
    }
};
