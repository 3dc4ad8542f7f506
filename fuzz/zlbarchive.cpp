// The upload archive reader: open, list, extract every entry into a stream and into a
// temporary folder (with and without the stored folders), which is removed after each
// input. The trailer's CRC is set to match the input, so that mutations reach the table
// and the bodies; the input as it came is opened as well.
#include "FuzzSupport.h"

#include "ZLIBArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

namespace {
// Counts and forgets what is written.
class NullDevice final : public QIODevice
{
public:
    NullDevice() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        written += len;
        return len;
    }
};

template <typename Step> void refuseOrPass(Step step)
{
    try {
        step();
    } catch (const EZLBError &) {
    }
}

void readArchive(const QString &path)
{
    TZLBArchive zlb;
    zlb.CheckCRC = true;
    try {
        if (!zlb.OpenArchive(path))
            return;
    } catch (const EZLBError &) {
        return;
    }
    const int count = zlb.FileCount();
    qint64 extracted = 0;
    for (int i = 0; i < count; ++i) {
        const TZLBFileRec rec = zlb.GetFileItem(i);
        if (i < 4)
            (void)zlb.FileInArchive(rec.Path() + rec.Name());
        NullDevice sink;
        refuseOrPass([&] { zlb.ExtractStreamByIndex(&sink, i); });
        extracted += sink.written;
    }
    // No archive gives more than deflate's best ratio of its own size.
    if (extracted > QFileInfo(path).size() * 1032 + 64 * qint64(count))
        __builtin_trap();
    const QString out = QDir(fuzz::workDir()).filePath(QStringLiteral("extract"));
    for (bool withPath : {false, true}) {
        zlb.ExtractWithPath = withPath;
        refuseOrPass([&] { zlb.ExtractAll(out); });
        QDir(out).removeRecursively();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("upload.arc"), data, size);
    readArchive(path);
    if (size >= size_t(TZLBArchiveRec::Size)) {
        QByteArray fixed(reinterpret_cast<const char *>(data), qsizetype(size));
        const qsizetype trailer = fixed.size() - TZLBArchiveRec::Size;
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(fixed.constData()), uInt(trailer));
        qToLittleEndian<quint32>(quint32(crc), fixed.data() + trailer);
        if (fixed != QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))) {
            fuzz::writeInput(QStringLiteral("upload.arc"),
                             reinterpret_cast<const uint8_t *>(fixed.constData()), size_t(fixed.size()));
            readArchive(path);
        }
    }
    QFile::remove(path);
    return 0;
}
