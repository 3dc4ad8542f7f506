/*
 * Looks up each text under its own key in the application settings and falls back to a built-in
 * one.
 */
#include "BuildInfo.h"

#include "Settings.h"

namespace {
QString setting(const char *name, const char *fallback)
{
    const QString value = plat::appSetting(QString::fromLatin1(name), QString()).toString();
    // An empty setting counts as unset, so a text cannot be blanked. The fallback is read as UTF-8
    // because the title holds Chinese characters.
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}
} // namespace

QString ProgramTitle()
{
    return setting("ProgramTitle", "營利事業投資人明細及分配盈餘表媒體申報審核系統");
}
// Placeholders until an installation sets the real contacts.
QString SupportTelephone()
{
    return setting("SupportTelephone", "(02)0000-0000");
}
QString SupportFax()
{
    return setting("SupportFax", "(02)0000-0000");
}
QString SupportEmail()
{
    return setting("SupportEmail", "support@etax.example");
}
QString AuthorityWebAddress()
{
    return setting("AuthorityWebAddress", "https://etax.example");
}
QString AuthorityTollFree()
{
    return setting("AuthorityTollFree", "0800-000-000");
}
