#include "WorkCopy.h"
#include "ByteScan.h"
#include "FileChunks.h"
#include "Progress.h"

#include "Exceptions.h"
#include "SafeFile.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qsizetype ChunkSize = 1 << 20;
const int KeyPosition = 12; // characters before the inserted "|"

// Byte offset after the first n UTF-16 units of a valid UTF-8 line (the line's length
// when it is shorter); a character outside the BMP counts as two units and is never split.
qsizetype OffsetAfterUnits(QByteArrayView line, int n)
{
    qsizetype i = 0;
    int units = 0;
    while (i < line.size() && units < n) {
        const auto b = static_cast<unsigned char>(line[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return qMin(i, line.size());
}

// The rewritten file, collected in a buffer and put in place of the old one only when whole.
// Not flushed to disk: a work copy is deleted when the verification ends, so a crash may lose
// it but must never leave half of it in its place.
class OutputFile
{
public:
    explicit OutputFile(const QString &target)
        : m_out(target, plat::SafeFileWriter::Durability::AtomicOnly), m_buffer(new char[size_t(BufferSize)])
    {}
    // The line with "|" after its first cut bytes, and CR LF.
    void appendLine(QByteArrayView line, qsizetype cut)
    {
        if (BufferSize - m_used < line.size() + 3) {
            flush();
            if (line.size() + 3 > BufferSize) { // a line longer than the buffer goes as it is
                m_out.writeOrRaise(line.first(cut));
                m_out.writeOrRaise("|");
                m_out.writeOrRaise(line.sliced(cut));
                m_out.writeOrRaise("\r\n");
                return;
            }
        }
        char *out = m_buffer.get() + m_used;
        std::memcpy(out, line.data(), size_t(cut));
        out[cut] = '|';
        std::memcpy(out + cut + 1, line.data() + cut, size_t(line.size() - cut));
        out[line.size() + 1] = '\r';
        out[line.size() + 2] = '\n';
        m_used += line.size() + 3;
    }
    void commit()
    {
        flush();
        m_out.commit();
    }

private:
    static constexpr qsizetype BufferSize = qsizetype(1) << 18;
    void flush()
    {
        m_out.writeOrRaise(QByteArrayView(m_buffer.get(), m_used));
        m_used = 0;
    }

    plat::SafeFileWriter m_out;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
};

// Gives up the reserved empty file under name, so that the copy can be made exclusively.
void ReleaseReservedName(const QString &target, const QByteArray &name)
{
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode) || st.st_size != 0 || st.st_uid != ::geteuid() ||
        ::unlink(name.constData()) != 0)
        throw Exception(QStringLiteral("無法寫入檔案: ") + target);
}

void WriteLine(OutputFile &out, QByteArrayView line, TWorkCopyText text)
{
    if (text == TWorkCopyText::Unchecked && !IsWellFormedUtf8(line))
        plat::decodeUtf8Strict(line); // raises with the decoder's text
    out.appendLine(line, OffsetAfterUnits(line, KeyPosition));
}

} // namespace

void InsertKeySeparator(const QString &FileName, TWorkCopyText text)
{
    const QString readError = QStringLiteral("無法讀取檔案 %1").arg(QDir::toNativeSeparators(FileName));
    QFile in(FileName);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(readError);
    OutputFile out(FileName);
    TFileChunks chunks(in, readError);
    if (QByteArrayView(chunks.Begin(), chunks.End() - chunks.Begin()).startsWith("\xEF\xBB\xBF"))
        chunks.Consume(chunks.Begin() + 3);
    for (;;) {
        const char *p = chunks.Begin();
        const char *end = chunks.End();
        const char *lineEnd = FindLineBreak(p, end);
        // A line, or its CR, at the end of the piece may go on in the next one.
        if (!chunks.AtEof() && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end))) {
            chunks.ReadMore();
            continue;
        }
        if (p == end)
            break;
        WriteLine(out, QByteArrayView(p, lineEnd - p), text);
        if (lineEnd < end)
            lineEnd += *lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1;
        chunks.Consume(lineEnd);
        plat::pumpEvents(); // throttled: the window repaints while a large copy is rewritten
    }
    in.close();
    out.commit();
}

void CopyToWorkCopy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法讀取檔案: ") + source);
    const QByteArray name = QFile::encodeName(target);
    ReleaseReservedName(target, name);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(QStringLiteral("無法寫入檔案: ") + target);
    QFile out;
    bool written =
        ::fchmod(fd, 0600) == 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!written)
        ::close(fd);
    QByteArray chunk;
    while (written && !(chunk = in.read(ChunkSize)).isEmpty())
        written = out.write(chunk) == chunk.size();
    const bool read = in.error() == QFileDevice::NoError;
    written = written && out.flush();
    out.close();
    if (written && read)
        return;
    ::unlink(name.constData());
    throw Exception(read ? QStringLiteral("無法寫入檔案: ") + target
                         : QStringLiteral("無法讀取檔案: ") + source);
}

void ShareWorkCopy(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray name = QFile::encodeName(target);
    ReleaseReservedName(target, name);
    struct stat st
    {
    };
    // Only a plain file of one's own, under no other name, is shared.
    if (::lstat(from.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_nlink == 1 && (st.st_mode & 077) == 0) {
        if (::link(from.constData(), name.constData()) == 0)
            return;
        if (errno == EEXIST)
            throw Exception(QStringLiteral("無法寫入檔案: ") + target);
    }
    CopyToWorkCopy(source, target);
}
