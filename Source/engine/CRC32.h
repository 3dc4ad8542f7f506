#pragma once

#include "Component.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The standard CRC-32 (reflected polynomial 0xEDB88320, preset 0xFFFFFFFF, final complement)
// of a file, a stream or a string, as eight upper-case hexadecimal digits. Callers compare
// these texts as strings, so width and case are part of the format.
class TCRC32 final : public TComponent
{
public:
    explicit TCRC32(TComponent *Owner = nullptr);

    const QString &Version() const { return FVersion; }

    // The file's whole content; "00000000" when the file cannot be opened or read.
    QString CalcFileByName(const QString &FileName) const;
    // The stream's whole content from position 0; the stream is left at its end.
    QString GetCRC32ByStream(QIODevice &Source) const;
    // One step per UTF-16 code unit, its low 8 bits (the CRC of the bytes for ASCII text).
    QString GetCRC32ByStr(const QString &s) const;

    // Byte forms for the protection units.
    static constexpr quint32 Preset = 0xFFFFFFFFu;
    static quint32 Update(quint32 Register, const char *Data, qsizetype Size);
    static QString TextOf(quint32 Register); // complements the register
    static QString OfBytes(const QByteArray &Data);

private:
    QString FVersion;
};
