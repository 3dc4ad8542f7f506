/*
 * Keeps registry-style values and program settings in one QSettings store that is opened anew for
 * each access. The access functions take g_mutex, open the store and work on a key under
 * "Registry/" or "Settings/", so a registry value and a setting of the same name stay apart.
 * Registry paths and value names are lower-cased on both reading and writing, while setting names
 * are used as given.
 */
#include "Settings.h"

#include <QSettings>
#include <QStringList>

#include <memory>
#include <mutex>

namespace plat {
namespace {
std::mutex g_mutex;
QString g_file;

// Reads g_file, so the caller must already hold g_mutex.
std::unique_ptr<QSettings> openStore()
{
    if (!g_file.isEmpty())
        return std::make_unique<QSettings>(g_file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZelVerify"),
                                       QStringLiteral("ZelVerify"));
}

QString registryGroup(const QString &keyPath)
{
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are dropped, so "\Software\\Demo\" and "software/demo" both give
    // "Registry/software/demo".
    return QStringLiteral("Registry/") + parts.join(QLatin1Char('/')).toLower();
}
} // namespace

void setSettingsFileOverride(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_file = path;
}

bool registryKeyExists(const QString &keyPath)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    const QString group = registryGroup(keyPath);
    const QStringList keys = store->allKeys();
    for (const QString &key : keys) {
        // The added slash makes whole key names match: "registry/a" is not found through
        // "registry/ab/x". A key exists here only through a value stored somewhere below it.
        if (key.startsWith(group + QLatin1Char('/')))
            return true;
    }
    return false;
}

QVariant registryValue(const QString &keyPath, const QString &name, const QVariant &defaultValue)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    return store->value(registryGroup(keyPath) + QLatin1Char('/') + name.toLower(), defaultValue);
}

void setRegistryValue(const QString &keyPath, const QString &name, const QVariant &value)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    store->setValue(registryGroup(keyPath) + QLatin1Char('/') + name.toLower(), value);
    store->sync();
}

QVariant appSetting(const QString &name, const QVariant &defaultValue)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    return store->value(QStringLiteral("Settings/") + name, defaultValue);
}

void setAppSetting(const QString &name, const QVariant &value)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    store->setValue(QStringLiteral("Settings/") + name, value);
    store->sync();
}
} // namespace plat
