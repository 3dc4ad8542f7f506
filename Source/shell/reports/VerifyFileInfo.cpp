/*
 * Hands out two values held by dmAllPages, allowing for its being null, and replaces characters
 * one for one, so "a/b" becomes "a_b".
 */
#include "VerifyFileInfo.h"

#include "DmPage.h"

QString CurrentMainBAN()
{
    return dmAllPages ? dmAllPages->FMainBAN : QString();
}

QString CurrentTxtExt()
{
    return dmAllPages ? dmAllPages->TxtExt : QString();
}

QString FileNamePart(const QString &text)
{
    QString part = text;
    for (QChar &c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    return part;
}
