#pragma once

#include <QString>
#include <QVariant>

// Stand-in for the current user's registry and the program's own settings, kept in one
// QSettings file. Registry key paths are compared without regard to case, as the registry
// compares them; "\" and "/" both separate key names. The file is owner-only (0600) in an
// owner-only folder; a value that cannot be saved raises Exception with the file's name.
namespace plat {

// Points the store at a file of its own (tests); empty: the user's configuration folder.
void setSettingsFileOverride(const QString &path);
QString settingsFileOverride();

bool registryKeyExists(const QString &keyPath);
QVariant registryValue(const QString &keyPath, const QString &name, const QVariant &defaultValue = {});
void setRegistryValue(const QString &keyPath, const QString &name, const QVariant &value);

// A setting of the program (for example AnsiCodePage); the default when unset.
QVariant appSetting(const QString &name, const QVariant &defaultValue);
void setAppSetting(const QString &name, const QVariant &value);

} // namespace plat
