/*
 * Computes CRC-32 checksums with a table built at compile time and returns them as text. The
 * calculations start a register at Preset, pass the bytes through Step, directly or by way of
 * Update and Feed, and let TextOf complement and format it. Empty data leave the register at
 * Preset and so give "00000000".
 */
#include "CRC32.h"

#include "Exceptions.h"

#include <QFile>
#include <QIODevice>

#include <array>

namespace {
constexpr qint64 BlockSize = 65521;

constexpr std::array<quint32, 256> MakeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        // Eight shifts work one byte through the polynomial: 128 moves right seven times to 1, and
        // the eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> Table = MakeTable();

inline quint32 Step(quint32 reg, quint8 byte)
{
    return Table[(reg ^ byte) & 0xFFu] ^ (reg >> 8);
}

// Reads the device in blocks until a read returns nothing; false on a read error.
bool Feed(QIODevice &device, quint32 &reg)
{
    QByteArray buffer(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), BlockSize);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        reg = TCRC32::Update(reg, buffer.constData(), n);
    }
}
} // namespace

TCRC32::TCRC32(TComponent *Owner) : TComponent(Owner), FVersion(QStringLiteral("2010008-001")) {}

// The register may carry on from an earlier block, which lets Feed handle a device piece by piece;
// the complement waits until TextOf.
quint32 TCRC32::Update(quint32 Register, const char *Data, qsizetype Size)
{
    for (qsizetype i = 0; i < Size; ++i)
        Register = Step(Register, quint8(Data[i]));
    return Register;
}

QString TCRC32::TextOf(quint32 Register)
{
    // The zero padding keeps the width at eight digits, for example "0000ABCD".
    return QStringLiteral("%1").arg(~Register, 8, 16, QLatin1Char('0')).toUpper();
}

QString TCRC32::OfBytes(const QByteArray &Data)
{
    return TextOf(Update(Preset, Data.constData(), Data.size()));
}

QString TCRC32::CalcFileByName(const QString &FileName) const
{
    QFile file(FileName);
    quint32 reg = Preset;
    if (!file.open(QIODevice::ReadOnly))
        return TextOf(Preset);
    // A read error part-way would give the checksum of a prefix, which no caller can tell
    // from a real one; it counts as unreadable instead.
    if (!Feed(file, reg))
        return TextOf(Preset);
    return TextOf(reg);
}

QString TCRC32::GetCRC32ByStream(QIODevice &Source) const
{
    quint32 reg = Preset;
    if (!Source.seek(0) || !Feed(Source, reg))
        throw EStreamError(QStringLiteral("Stream read error"));
    return TextOf(reg);
}

QString TCRC32::GetCRC32ByStr(const QString &s) const
{
    quint32 reg = Preset;
    for (const QChar c : s)
        reg = Step(reg, quint8(c.unicode() & 0xFFu));
    return TextOf(reg);
}
