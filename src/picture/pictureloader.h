#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace picture {

struct LoadedPicture
{
    // Why a picture did not load, where the reason matters to someone other than a reader.
    enum class Problem { None, NotAPicture, TooSmall, TooLarge, Unsupported, NoRoom };

    QImage picture;
    QString error; // empty when the picture loaded
    Problem problem = Problem::None;
    // The file's own picture: its size before any bringing down, and its format ("HEIC").
    QSize fullSize = QSize();
    QString kind = QString();

    bool ok() const { return error.isEmpty(); }
};

// Reads a picture file completely and checks it before anyone shows it.
class PictureLoader
{
public:
    // The smallest picture that can still be cut into a 3 x 3 grid.
    static constexpr int MinimumSide = 3;
    // Larger claims are refused from the header alone, before any pixel is decoded.
    static constexpr qint64 MaximumPixels = 200'000'000;
    // A picture is never handed on larger than this many times 'needed' in either direction:
    // the board and the preview stretch it anyway, and a strip a million pixels long would
    // otherwise stay a million pixels long.
    static constexpr int MaximumOversize = 2;

    // 'needed' is the size in device pixels below which the picture is never decoded;
    // decoders that can scale while decoding (JPEG, PNG) are asked for no more than that.
    // An empty 'needed' decodes at full size.
    static LoadedPicture load(const QString &path, QSize needed = QSize());
    // The same for a picture already opened by someone else; the format comes from the content,
    // or is 'format' alone when one is named.
    static LoadedPicture load(QIODevice *device, QSize needed = QSize(), const QByteArray &format = QByteArray());

    // The largest picture that load() hands on for 'needed'.
    static QSize largestResult(QSize needed);
    // Whether a picture of this size may be decoded at all: Problem::None, TooSmall or TooLarge.
    static LoadedPicture::Problem sizeProblem(qint64 width, qint64 height);
    // The words for a problem, as the player's language puts them.
    static QString reason(LoadedPicture::Problem problem);

    // 'picture' brought down to what 'needed' asks for, by the rule load() follows; for
    // pictures decoded elsewhere.
    static QImage bringDown(const QImage &picture, QSize needed);
    // The size bringDown() gives a picture of 'size'.
    static QSize broughtDownSize(QSize size, QSize needed);
};

} // namespace picture
