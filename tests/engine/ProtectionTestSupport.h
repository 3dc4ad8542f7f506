#pragma once

#include "Clock.h"
#include "Exceptions.h"
#include "TempTree.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// Hex, because cipher text holds zero bytes and unprintable characters.
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "hex " << b.toHex().constData();
}

namespace prot {

// A fixture of tests/fixtures/protection, made by make_fixtures.py there.
inline QByteArray fixture(const char *name)
{
    const QByteArray data =
        readWholeFile(fixturePath(QStringLiteral("protection/") + QString::fromLatin1(name)));
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_FALSE(data.isEmpty()) << "missing fixture " << name;
    return data;
}

// The name=value lines of vectors.txt.
inline const QHash<QString, QString> &vectors()
{
    // Filled on the first call and kept for the rest of the run, so a missing file is reported
    // once, in the test that asked first.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const QList<QByteArray> lines = fixture("vectors.txt").split('\n');
        for (const QByteArray &line : lines) {
            // Splits at the first equals sign, so "a=b=c" gives a the value "b=c". Lines without a
            // name are skipped.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                t.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return t;
    }();
    return table;
}

inline QString vec(const QByteArray &name)
{
    const QString v = vectors().value(QString::fromLatin1(name));
    // An absent name and an empty value look the same here, and both fail.
    if (v.isEmpty())
        ADD_FAILURE() << "missing vector " << name.constData();
    return v;
}

// Bytes (i * mul + add) mod 256, as the fixture script makes them.
inline QByteArray pattern(qsizetype n, int mul, int add)
{
    // The loop writes all n bytes. For example, n 3, mul 7, add 48 gives 48, 55, 62.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * mul + add) % 256);
    return b;
}

inline QByteArray fromHex(const QString &hex)
{
    // Qt skips characters that are not hex digits, so spaces in a vector are harmless.
    return QByteArray::fromHex(hex.toLatin1());
}

// The message of the Exception that run raises; empty when it raises none.
inline QString errorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const Exception &e) {
        // The placeholder keeps an exception without text apart from no exception at all.
        // Exceptions of other types pass through and fail the test.
        return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    }
    return QString();
}

class FixedClock final : public plat::Clock
{
public:
    explicit FixedClock(QDateTime when) : m_when(std::move(when)) {}
    QDateTime now() const override { return m_when; }
    quint32 tickCount() const override { return 0; }

private:
    QDateTime m_when;
};

// Fixes the clock for the scope.
class ClockScope
{
public:
    // Scopes must not be nested: the end of an inner one sets the clock to null, not back to the
    // outer one.
    explicit ClockScope(const plat::Clock &clock) { plat::setClock(&clock); }
    ~ClockScope() { plat::setClock(nullptr); }
    // A copy's destructor would reset the clock while the first scope is still in use.
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;
};

} // namespace prot
