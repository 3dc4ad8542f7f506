#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Small stream and memory helpers shared by the file-protection units.
namespace ProtectionStreams {

// Reads exactly size bytes into data; raises EStreamError "Stream read error" otherwise.
void ReadExact(QIODevice &source, char *data, qint64 size);
// Writes all of data; raises EStreamError "Stream write error" otherwise.
void WriteExact(QIODevice &dest, const char *data, qint64 size);
inline void WriteExact(QIODevice &dest, const QByteArray &data)
{
    WriteExact(dest, data.constData(), data.size());
}
// Everything from position 0 to the end; the position is left at the end.
QByteArray ReadAllFromStart(QIODevice &source);
// The whole file; raises EStreamError with the path when it cannot be opened or read.
QByteArray ReadWholeFile(const QString &path);

// Overwrites secret bytes or characters before they are released (best effort: copies that
// Qt made earlier are not reached).
void Wipe(QByteArray &data);
void Wipe(QString &text);
void Wipe(void *data, size_t size);

} // namespace ProtectionStreams
