#pragma once

#include <QFont>
#include <QStringList>

namespace platform {

// The designed face first, then Japanese proportional gothic faces that stand in for it.
inline QStringList japaneseGothicFamilies()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
}

// 'base' in the Japanese gothic face at the given size and weight, plain otherwise.
inline QFont japaneseGothic(QFont base, qreal points, QFont::Weight weight = QFont::Normal)
{
    base.setFamilies(japaneseGothicFamilies());
    base.setPointSizeF(points);
    base.setWeight(weight);
    base.setItalic(false);
    base.setUnderline(false);
    base.setStrikeOut(false);
    return base;
}

} // namespace platform
