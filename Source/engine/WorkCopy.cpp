/*
 * Rewrites a text file line by line with a key separator, through a temporary file that replaces
 * the source only at the end. InsertKeySeparator reads chunks, finds line ends and passes each
 * whole line to WriteLine, which checks it and appends the pieces to an OutputFile. Failures
 * surface as exceptions, and unwinding removes the temporary file. Nothing reaches the target name
 * before commit, which must therefore come last.
 */
#include "WorkCopy.h"
#include "Progress.h"

#include "Exceptions.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const qsizetype ChunkSize = 1 << 20;
const int KeyPosition = 12; // characters before the inserted "|"

[[noreturn]] void Fail(const QString &path, const char *what, int err)
{
    throw Exception(QStringLiteral("無法寫入檔案 %1 (%2: %3)")
                        .arg(QDir::toNativeSeparators(path), QString::fromLatin1(what),
                             QString::fromLocal8Bit(std::strerror(err))));
}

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

// Buffers output to a temporary file and renames it over the target in commit. An open m_fd marks
// an uncommitted file, which the destructor closes and deletes.
class OutputFile
{
public:
    explicit OutputFile(const QString &target) : m_target(target)
    {
        const QFileInfo info(target);
        // The temporary file sits in the target's own folder because rename works only within one
        // file system. mkostemp fills in the six X characters in place, so m_tmp then holds the
        // real name.
        m_tmp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                  QStringLiteral(".XXXXXX"));
        m_fd = ::mkostemp(m_tmp.data(), O_CLOEXEC);
        if (m_fd < 0)
            Fail(target, "create", errno);
        m_buffer.reserve(ChunkSize + 4096);
    }
    ~OutputFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_tmp.constData());
        }
    }
    void append(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= ChunkSize)
            flush();
    }
    void commit()
    {
        flush();
        if (::close(m_fd) != 0) {
            // Cleared before Fail throws, or the destructor would close the same descriptor a
            // second time.
            m_fd = -1;
            ::unlink(m_tmp.constData());
            Fail(m_target, "close", errno);
        }
        m_fd = -1;
        if (::rename(m_tmp.constData(),
                     QFile::encodeName(QFileInfo(m_target).absoluteFilePath()).constData()) != 0) {
            // Saved first, since unlink may overwrite errno.
            const int err = errno;
            ::unlink(m_tmp.constData());
            Fail(m_target, "rename", err);
        }
    }

private:
    void flush()
    {
        const char *p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail(m_target, "write", errno);
            }
            p += n;
            left -= n;
        }
        m_buffer.clear();
    }

    QString m_target;
    QByteArray m_tmp;
    int m_fd = -1;
    QByteArray m_buffer;
};

// Takes a line without its terminator. Malformed text is handed to the strict decoder only for the
// exception it raises; nothing of that line has been appended by then.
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
    // Also joins a multi-byte character cut by a chunk border, so the UTF-8 check sees whole lines
    // only.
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
        // Without this, a CR LF pair split between two chunks would count as two line ends and add
        // an empty line.
        if (crPending && pos < chunk.size() && chunk[pos] == '\n')
            ++pos;
        crPending = false;
        while (pos < chunk.size()) {
            qsizetype end = pos;
            // A plain byte search is enough: in UTF-8 the CR and LF bytes never occur inside a
            // longer character.
            while (end < chunk.size() && chunk[end] != '\r' && chunk[end] != '\n')
                ++end;
            if (end == chunk.size()) {
                pending.append(QByteArrayView(chunk).sliced(pos));
                break;
            }
            if (pending.isEmpty()) {
                // A line lying wholly in this chunk is passed as a view, without a copy.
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
    // A last line without a terminator is still written and gains CR LF. When the input ends in a
    // terminator, pending is empty and no extra line appears.
    if (!pending.isEmpty())
        WriteLine(out, pending);
    in.close();
    out.commit();
}
