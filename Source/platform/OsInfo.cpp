/*
 * Describes the operating system from the PRETTY_NAME line of os-release and the fields of uname.
 * osDescription gathers both unless an override is set, and osText reduces the result to one line.
 * The mutex guards only the override; the file and uname are read outside it.
 */
#include "OsInfo.h"

#include <QFile>
#include <QList>

#include <mutex>
#include <sys/utsname.h>

namespace plat {
namespace {
std::mutex g_mutex;
std::optional<OsDescription> g_override;

// An unquoted value comes back trimmed but otherwise as it is; in a quoted one, anything after the
// closing quote is dropped.
QString unquote(const QByteArray &raw)
{
    const QByteArray value = raw.trimmed();
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\''))
        return QString::fromUtf8(value);
    const char quote = value.front();
    QByteArray out;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == quote)
            break;
        // Within double quotes a backslash makes the next byte literal, so "A \"B\"" gives A "B";
        // within single quotes it stays an ordinary character.
        if (c == '\\' && quote == '"' && i + 1 < value.size()) {
            out += value.at(++i);
            continue;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QByteArray readOsRelease()
{
    // The second path is tried only when the first cannot be opened, not when it lacks the name.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.read(64 * 1024);
    }
    return {};
}
} // namespace

QString prettyNameOf(const QByteArray &osRelease)
{
    const QList<QByteArray> lines = osRelease.split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        // 12 is the length of "PRETTY_NAME="; the first such line decides, even if its value is
        // empty.
        if (trimmed.startsWith("PRETTY_NAME="))
            return unquote(trimmed.mid(12)).trimmed();
    }
    return {};
}

OsDescription osDescription()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_override)
            return *g_override;
    }
    OsDescription d;
    d.prettyName = prettyNameOf(readOsRelease());
    struct utsname u
    {
    };
    if (::uname(&u) == 0) {
        d.sysName = QString::fromLocal8Bit(u.sysname);
        d.release = QString::fromLocal8Bit(u.release);
        d.machine = QString::fromLocal8Bit(u.machine);
    }
    return d;
}

void setOsDescriptionOverride(std::optional<OsDescription> description)
{
    std::lock_guard lock(g_mutex);
    g_override = std::move(description);
}

QString osText()
{
    const OsDescription d = osDescription();
    if (!d.prettyName.isEmpty())
        return d.prettyName;
    QStringList parts;
    for (const QString &p : {d.sysName, d.release, d.machine}) {
        if (!p.isEmpty())
            parts << p;
    }
    return parts.join(QLatin1Char(' '));
}
} // namespace plat
