/*
 * Registers with Qt the families to try, in the listed order, when a named font is not installed;
 * a CJK font ends each list so that Chinese text still finds glyphs.
 */
#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace plat {
void installFontSubstitutions()
{
    const QString cjkFallback = QStringLiteral("Noto Sans CJK TC");
    // The Chinese and the English name of a family need an entry each, since the lookup goes by
    // the name as written.
    QFont::insertSubstitutions(QStringLiteral("標楷體"), {QStringLiteral("AR PL UKai TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("DFKai-SB"), {QStringLiteral("AR PL UKai TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("細明體"), {QStringLiteral("AR PL UMing TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("新細明體"), {QStringLiteral("AR PL UMing TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("MingLiU"), {QStringLiteral("AR PL UMing TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("PMingLiU"), {QStringLiteral("AR PL UMing TW"), cjkFallback});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), cjkFallback});
    // Falls back to a monospaced CJK font instead of cjkFallback, to keep columns aligned.
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono CJK TC")});
}
} // namespace plat
