/*
 * Moves exact byte counts between devices and memory, turning short transfers into EStreamError,
 * and overwrites buffers before they are released. ReadAllFromStart builds on ReadExact, and the
 * two typed Wipe overloads on the raw one.
 */
#include "ProtectionStreams.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <openssl/crypto.h>

#include <limits>

namespace ProtectionStreams {

// A device may deliver less than asked, so the loop asks for the rest. No progress counts as an
// error, the end of the data included; a size of 0 reads nothing.
void ReadExact(QIODevice &source, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = source.read(data + done, size - done);
        if (n <= 0)
            throw EStreamError(QStringLiteral("Stream read error"));
        done += n;
    }
}

void WriteExact(QIODevice &dest, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = dest.write(data + done, size - done);
        if (n <= 0)
            throw EStreamError(QStringLiteral("Stream write error"));
        done += n;
    }
}

QByteArray ReadAllFromStart(QIODevice &source)
{
    if (!source.seek(0))
        throw EStreamError(QStringLiteral("Stream read error"));
    const qint64 size = source.size();
    // Rejects a negative size and one too large for a QByteArray before the cast to qsizetype.
    if (size < 0 || size > qint64(std::numeric_limits<qsizetype>::max() / 2))
        throw EStreamError(QStringLiteral("Stream read error"));
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    ReadExact(source, data.data(), size);
    return data;
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(
            QStringLiteral("無法開啟檔案 %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EStreamError(
            QStringLiteral("無法讀取檔案 %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    return data;
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
// again.
void Wipe(void *data, size_t size)
{
    if (data && size)
        OPENSSL_cleanse(data, size);
}

// Only a buffer this object alone holds is overwritten; detaching a shared one would wipe
// a fresh copy and leave the shared bytes as they were.
void Wipe(QByteArray &data)
{
    if (!data.isEmpty() && data.isDetached())
        Wipe(const_cast<char *>(data.constData()), size_t(data.size()));
    // Empties the caller's variable even when shared bytes were left alone.
    data.clear();
}

void Wipe(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        Wipe(const_cast<QChar *>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace ProtectionStreams
