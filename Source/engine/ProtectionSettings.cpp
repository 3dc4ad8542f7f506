/*
 * Supplies the values the file-protection code works with, each looked up in the program settings
 * under its own name with a built-in default. The getters go through Setting on every call and
 * keep nothing, so a result reflects the setting at that moment.
 */
#include "ProtectionSettings.h"

#include "Settings.h"

namespace {
// An empty stored value falls back to the default: an empty password or salt would only
// make every protected file unreadable.
QString Setting(const char *name, const char *defaultValue)
{
    // Used twice: as the fallback handed to appSetting, and again below for a setting that exists
    // but is empty. A caller thus gets an empty string only if the default itself were empty.
    const QString def = QString::fromLatin1(defaultValue);
    const QString value = plat::appSetting(QString::fromLatin1(name), def).toString();
    return value.isEmpty() ? def : value;
}
} // namespace

QString TProtectionSettings::ShippedFilePassword()
{
    return Setting("ShippedFilePassword", "quillmorn");
}

QString TProtectionSettings::AESKeySalt()
{
    return Setting("AESKeySalt", "GlimmerHarvests");
}

QString TProtectionSettings::EncryptDefaultPassword()
{
    return Setting("EncryptDefaultPassword", "Cedar Cedar");
}

QString TProtectionSettings::EncryptPasswordZEL()
{
    return Setting("EncryptPasswordZEL", "w8/kqe2zrt7");
}

QString TProtectionSettings::EncryptPasswordOBR()
{
    return Setting("EncryptPasswordOBR", "p9xa,2m/7cdy5w,bq3");
}

QString TProtectionSettings::EncryptHeadYTH()
{
    return Setting("EncryptHeadYTH", "KV73015928");
}

QString TProtectionSettings::EncryptHeadShared()
{
    return Setting("EncryptHeadShared", "k01/zel/h7q2mx");
}

QString TProtectionSettings::CBCKeyConstant()
{
    return Setting("CBCKeyConstant", "QuilbyLanterns");
}

QString TProtectionSettings::AESHeaderPassword()
{
    return Setting("AESHeaderPassword", "moxi19980311KQZ731");
}
