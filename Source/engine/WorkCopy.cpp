#include "WorkCopy.h"
#include "Progress.h"

#include "Exceptions.h"
#include "SafeFile.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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

// The rewritten file, collected in chunks and put in place of the old one only when whole.
class OutputFile
{
public:
    explicit OutputFile(const QString &target) : m_out(target) { m_buffer.reserve(ChunkSize + 4096); }
    void append(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= ChunkSize)
            flush();
    }
    void commit()
    {
        flush();
        m_out.commit();
    }

private:
    void flush()
    {
        m_out.writeOrRaise(m_buffer);
        m_buffer.clear();
    }

    plat::SafeFileWriter m_out;
    QByteArray m_buffer;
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

void WriteLine(OutputFile &out, QByteArrayView line)
{
    if (!IsWellFormedUtf8(line))
        plat::decodeUtf8Strict(line.toByteArray()); // raises with the decoder's text
    const qsizetype cut = OffsetAfterUnits(line, KeyPosition);
    out.append(line.first(cut));
    out.append("|");
    out.append(line.sliced(cut));
    out.append("\r\n");
}

} // namespace

void InsertKeySeparator(const QString &FileName)
{
    QFile in(FileName);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法讀取檔案 %1").arg(QDir::toNativeSeparators(FileName)));
    OutputFile out(FileName);
    QByteArray pending; // the unfinished line at the end of the last chunk
    bool first = true;
    bool crPending = false; // the last chunk ended in CR: a following LF belongs to it
    while (true) {
        QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty()) {
            if (in.error() != QFile::NoError)
                throw Exception(QStringLiteral("無法讀取檔案 %1").arg(QDir::toNativeSeparators(FileName)));
            break;
        }
        qsizetype pos = 0;
        if (first) {
            first = false;
            if (chunk.startsWith("\xEF\xBB\xBF"))
                pos = 3;
        }
        if (crPending && pos < chunk.size() && chunk[pos] == '\n')
            ++pos;
        crPending = false;
        while (pos < chunk.size()) {
            qsizetype end = pos;
            while (end < chunk.size() && chunk[end] != '\r' && chunk[end] != '\n')
                ++end;
            if (end == chunk.size()) {
                pending.append(QByteArrayView(chunk).sliced(pos));
                break;
            }
            if (pending.isEmpty()) {
                WriteLine(out, QByteArrayView(chunk).sliced(pos, end - pos));
            } else {
                pending.append(QByteArrayView(chunk).sliced(pos, end - pos));
                WriteLine(out, pending);
                pending.clear();
            }
            if (chunk[end] == '\r') {
                if (end + 1 < chunk.size()) {
                    if (chunk[end + 1] == '\n')
                        ++end;
                } else {
                    crPending = true;
                }
            }
            pos = end + 1;
            plat::pumpEvents(); // throttled: the window repaints while a large copy is rewritten
        }
    }
    if (!pending.isEmpty())
        WriteLine(out, pending);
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
