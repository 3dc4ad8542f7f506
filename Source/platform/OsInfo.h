#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the program tells about the operating system: the distribution's name from
// /etc/os-release and the kernel from uname.
namespace plat {

struct OsDescription
{
    QString prettyName; // PRETTY_NAME of os-release; empty when unknown
    QString sysName;    // uname: "Linux"
    QString release;    // uname: kernel release
    QString machine;    // uname: "x86_64"
};

OsDescription osDescription();
// Tests fix the description; nullopt: read the system again.
void setOsDescriptionOverride(std::optional<OsDescription> description);

// The operating-system text: PRETTY_NAME, else "sysName release machine".
QString osText();

// PRETTY_NAME of an os-release text (shell-style quoting and escapes); empty when absent.
QString prettyNameOf(const QByteArray &osRelease);

} // namespace plat
