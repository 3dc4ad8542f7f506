/*
 * Keeps two texts, empty until first set and replaced together, and cleans text for file names.
 */
#include "VerifyFileInfo.h"

namespace {
QString g_mainBAN;
QString g_txtExt;
} // namespace

QString CurrentMainBAN()
{
    return g_mainBAN;
}

QString CurrentTxtExt()
{
    return g_txtExt;
}

void SetCurrentVerifyFile(const QString &mainBAN, const QString &txtExt)
{
    g_mainBAN = mainBAN;
    g_txtExt = txtExt;
}

QString FileNamePart(const QString &text)
{
    QString part = text;
    for (QChar &c : part) {
        // Replaces one for one: "a/b" becomes "a_b".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    return part;
}
