/*
 * Keeps values in a QSettings file under two prefixes, one for registry-like keys and one for
 * program settings. Each access opens a fresh store, so a changed override takes effect with the
 * next call. Reads go straight to the store; writes pass through storeValue(), which prepares
 * folder and file, sets the value and saves it at once. One mutex covers the public functions, and
 * the helpers expect it to be held.
 */
#include "Settings.h"

#include "Exceptions.h"
#include "WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {
// Not recursive: a helper that locked it again, or called settingsFileOverride(), would deadlock.
std::mutex g_mutex;
QString g_file;

std::unique_ptr<QSettings> openStore()
{
    if (!g_file.isEmpty())
        return std::make_unique<QSettings>(g_file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("ZelVerify"), QStringLiteral("ZelVerify"));
}

[[noreturn]] void cannotSave(const QString &file, const QString &why)
{
    throw Exception(QStringLiteral("無法儲存設定檔 %1 (%2)").arg(QDir::toNativeSeparators(file), why));
}

// The store's folder owner-only and its file there before the store first writes it: the
// store replaces the file keeping its permissions, so the settings never lie open to others.
void prepareStoreFile(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!makePrivateFolders(folder))
        cannotSave(file, QStringLiteral("無法建立資料夾"));
    // A settings file lying directly in the home folder must not change that folder's permissions.
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir::homePath()))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray name = QFile::encodeName(file);
    // O_EXCL makes this create the file or fail, with no more than 0600 from the first moment; an
    // existing file is left for the store.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        cannotSave(file, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the store out now; a store that could not be written raises.
void saveStore(QSettings &store)
{
    // setValue() only changes memory; a write error appears in status() after sync().
    store.sync();
    switch (store.status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        cannotSave(store.fileName(), QStringLiteral("無法寫入"));
    case QSettings::FormatError:
        cannotSave(store.fileName(), QStringLiteral("格式錯誤"));
    }
    ::chmod(QFile::encodeName(store.fileName()).constData(), 0600);
}

// Sets one value of the store and saves it.
void storeValue(const QString &key, const QVariant &value)
{
    auto store = openStore();
    prepareStoreFile(store->fileName());
    store->setValue(key, value);
    saveStore(*store);
}

QString registryGroup(const QString &keyPath)
{
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts are dropped and case is folded, so "\Software\Demo\" and "software/demo" both
    // become "Registry/software/demo".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QStringLiteral("Registry/") + parts.join(QLatin1Char('/')).toLower();
}
} // namespace

void setSettingsFileOverride(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_file = path;
}

QString settingsFileOverride()
{
    std::lock_guard lock(g_mutex);
    return g_file;
}

bool registryKeyExists(const QString &keyPath)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    const QString group = registryGroup(keyPath);
    const QStringList keys = store->allKeys();
    for (const QString &key : keys) {
        // The added slash keeps "a/bc" from counting as "a/b". A key exists only through a value
        // stored in it or below it.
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
    storeValue(registryGroup(keyPath) + QLatin1Char('/') + name.toLower(), value);
}

QVariant appSetting(const QString &name, const QVariant &defaultValue)
{
    std::lock_guard lock(g_mutex);
    auto store = openStore();
    // Unlike registry names, this name keeps its case as given.
    return store->value(QStringLiteral("Settings/") + name, defaultValue);
}

void setAppSetting(const QString &name, const QVariant &value)
{
    std::lock_guard lock(g_mutex);
    storeValue(QStringLiteral("Settings/") + name, value);
}
} // namespace plat
