#pragma once

#include "reason.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace picture {

// A picture read in full and checked, or why there is none. No words: whoever shows the
// failure makes them.
struct LoadedPicture
{
    // Whether the named file could be read at all; a file that could not says NotAPicture too.
    enum class File { Read, Missing, NotAFile, NotReadable };

    QImage picture;
    Reason reason = Reason::Picture;
    File file = File::Read;
    // Qt's reader's own account of a file it could not read as a picture; empty otherwise.
    QString readerError;
    // The file's own picture size before any bringing down, the right way up; told with
    // failures too, once the header said it.
    QSize fullSize;

    bool ok() const { return reason == Reason::Picture; }
};

// Reads a picture file completely and checks it before anyone shows it.
class PictureLoader
{
public:
    // 'needed' is the size in device pixels below which the picture is never decoded;
    // decoders that can scale while decoding (JPEG, PNG) are asked for no more than that, and
    // the picture comes brought down as sizes.h says. An empty 'needed' decodes at full size.
    static LoadedPicture load(const QString &path, QSize needed = QSize());
    // The same for a picture already opened by someone else; the format comes from the content,
    // or is 'format' alone when one is named.
    static LoadedPicture load(QIODevice *device, QSize needed = QSize(), const QByteArray &format = QByteArray());
};

} // namespace picture
