/*
 * Escapes, code point by code point, the characters a terminal would act on instead of showing.
 * Surrogate pairs are joined first, so emoji pass unchanged while a lone surrogate is escaped.
 */
#include "terminaltext.h"

namespace platform {

namespace {

bool needsEscape(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) // C0, DEL, C1
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) // bidi embeddings, isolates
           || (c >= 0xd800 && c <= 0xdfff); // a surrogate without its pair
}

} // namespace

QByteArray terminalText(const QString &text)
{
    QByteArray out;
    // Most characters take at most three UTF-8 bytes per UTF-16 unit.
    out.reserve(text.size() * 3);
    const auto hex = [](char32_t value, int digits) {
        return QByteArray::number(static_cast<qulonglong>(value), 16).rightJustified(digits, '0');
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype units = 1;
        // A high surrogate without a low one after it stays a single unit and is escaped below.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        }
        if (!needsEscape(c))
            out += text.mid(i, units).toUtf8();
        else if (c < 0x100)
            out += "\\x" + hex(c, 2);
        else
            out += "\\u" + hex(c, 4);
        // Skips the low half of a pair already written.
        i += units - 1;
    }
    return out;
}

} // namespace platform
