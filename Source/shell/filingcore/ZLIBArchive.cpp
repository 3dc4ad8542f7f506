/*
 * Reads and writes an archive in one file: the entry bodies, then the table of entries, then a
 * fixed-size trailer whose CRC covers all that precedes it. OpenArchive checks the trailer and
 * loads the table into fArchiveRegistry, while CreateArchive just takes a name and the file
 * appears with the first write. Adding, updating and deleting go through RunWriter, which lets a
 * callback fill a temporary file, has WriteRegistry finish it, puts it in the archive's place and
 * opens it again. Extraction looks an entry up by index and reads its body from the file anew.
 * Errors inside a RunWriter pass end up in fLastError; other failures are thrown as EZLBError.
 */
#include "ZLIBArchive.h"

#include "DebugOutput.h"
#include "SafeFile.h"
#include "TextCompat.h"
#include "WorkFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

namespace {

constexpr qint64 CrcChunk = 10240;
constexpr qint64 ReadChunk = 4096;
constexpr qint64 DeflateBlock = 131072;
// Sizes and offsets are stored as signed 32-bit numbers, so 2147483647 bytes is the most an
// archive can describe.
constexpr qint64 MaxArchiveBytes = std::numeric_limits<qint32>::max();
// deflate never shrinks data by more than about 1032 to 1; a table claiming more entries
// than its compressed bytes can hold is refused before anything is allocated for it.
constexpr qint64 MaxInflateRatio = 1032;
// An archive holds one filing; far more entries than any real one are refused outright.
constexpr qint64 MaxEntries = 100000;

const QString NoArchiveText = QStringLiteral("No archive is currently open");
const QString UnableToOpenText = QStringLiteral("Unable to open file (%s)");
const QString CorruptedText = QStringLiteral("The archive file appears to be corrupted");
const QString FileListText = QStringLiteral("Unable to read archive file list");

EZLBError error(const QString &pattern, const QString &arg)
{
    return EZLBError(plat::format(pattern, {arg}));
}

EZLBError error(const QString &pattern, int arg)
{
    return EZLBError(plat::format(pattern, {plat::fmtArg(arg)}));
}

// Writes four bytes without a bounds check, so out must already reach offset + 3; the Pack methods
// size their buffer first.
void putInt(QByteArray &out, int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, out.data() + offset);
}

qint32 getInt(const char *data, int offset)
{
    return qFromLittleEndian<qint32>(data + offset);
}

// One length byte, then the text: "AB" becomes 2, 'A', 'B'. At most 256 bytes are touched, and the
// unused rest keeps the zeros Pack filled in.
void putShortString(QByteArray &out, int offset, const QByteArray &text)
{
    const int length = int(qMin<qsizetype>(text.size(), 255));
    out[offset] = char(length);
    for (int i = 0; i < length; ++i)
        out[offset + 1 + i] = text.at(i);
}

QByteArray getShortString(const char *data, int offset)
{
    // Without the unsigned cast a length of 200 could turn into -56, and QByteArray takes a
    // negative size as an order to search for a terminating zero. A byte gives at most 255, so the
    // read stays inside the 256-byte field.
    const int length = static_cast<unsigned char>(data[offset]);
    return QByteArray(data + offset + 1, length);
}

// The ANSI bytes of text, cut to at most 255 bytes without splitting a character.
QByteArray shortAnsi(const QString &text)
{
    const QByteArray bytes = plat::toAnsi(text.left(255));
    if (bytes.size() <= 255)
        return bytes;
    const bool utf8 = plat::ansiCodePage().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
                      plat::ansiCodePage().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
    // end is the last character boundary that still fits. In UTF-8, 100 characters of three bytes
    // make 300 bytes; the loop advances by 3 up to 255 and keeps 85 whole characters.
    qsizetype end = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        qsizetype step = 1;
        if (utf8) {
            // Continuation bytes have the bit pattern 10xxxxxx and belong to the character before
            // them.
            while (i + step < bytes.size() && (static_cast<unsigned char>(bytes.at(i + step)) & 0xC0) == 0x80)
                ++step;
        } else if (plat::isAnsiLeadByte(b)) {
            // In a double-byte code page the lead byte takes the next byte along; one at position
            // 254 would need 256 bytes, so the cut falls before it.
            step = 2;
        }
        if (i + step > 255)
            break;
        i += step;
        end = i;
    }
    return bytes.left(end);
}

// Lower-cases the letters A to Z only, as the archive's name comparisons do.
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// The comparison key of an entry. The stored path ends in "\", so path "Docs\" and name "A.xml"
// give "docs\a.xml", and names that differ just in ASCII case count as the same entry.
QString entryKey(const TZLBFileRec &rec)
{
    return asciiLower(rec.Path() + rec.Name());
}

// The folder of a local file name as the archive stores it: "\" separators, a trailing
// "\", any drive part removed.
QString storedFolderOf(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QString folder = fileName.left(slash + 1);
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // "C:/Docs/a.xml" has become "C:\Docs\" here and leaves as "\Docs\". A colon behind the first
    // "\" is part of a folder name, not a drive, and stays.
    const qsizetype colon = folder.indexOf(QLatin1Char(':'));
    if (colon >= 0 && !folder.left(colon).contains(QLatin1Char('\\')))
        folder.remove(0, colon + 1);
    return folder;
}

QString fileNameOf(const QString &fileName)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

int zlibLevel(quint8 level)
{
    switch (level) {
    case fcNone:
        // Level 0 wraps the data without shrinking it, so the result is longer than the input and
        // AppendBody stores the raw bytes instead.
        return 0;
    case fcFastest:
        return 1;
    case fcMaximum:
        return 9;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

void writeAll(QIODevice &out, const char *data, qint64 size, const QString &name)
{
    // A short count is treated like an error, since a body with missing bytes would make every
    // later offset wrong.
    if (out.write(data, size) != size)
        throw error(QStringLiteral("Unable to write file (%s)"), name);
}

void seekTo(QIODevice &file, qint64 offset, const QString &name)
{
    if (!file.seek(offset))
        throw error(QStringLiteral("Unable to read file (%s)"), name);
}

QByteArray readSource(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw error(UnableToOpenText, fileName);
    // Checked before readAll, so that a file too big for the 32-bit size fields is not loaded into
    // memory first.
    if (file.size() >= MaxArchiveBytes)
        throw error(QStringLiteral("File too large (%s)"), fileName);
    QByteArray data = file.readAll();
    // Catches a read that stopped early and a file whose size changed in the meantime.
    if (data.size() != file.size())
        throw error(QStringLiteral("Unable to read file (%s)"), fileName);
    return data;
}

QByteArray readStream(QIODevice *stream)
{
    if (!stream || !stream->isReadable())
        throw EZLBError(QStringLiteral("Unable to read stream"));
    // A device with random access is read from its beginning, wherever it stands; a sequential one
    // is read from its current point.
    if (!stream->isSequential() && !stream->seek(0))
        throw EZLBError(QStringLiteral("Unable to read stream"));
    QByteArray data;
    char buffer[ReadChunk];
    for (;;) {
        const qint64 n = stream->read(buffer, ReadChunk);
        if (n < 0)
            throw EZLBError(QStringLiteral("Unable to read stream"));
        // Zero bytes need not mean the end on a sequential device, so it is asked once more with a
        // timeout of 0; data that is not ready by then is not waited for.
        if (n == 0 && (stream->atEnd() || !stream->waitForReadyRead(0)))
            break;
        // Tested before the append, so the buffer stays below the limit even when the stream has
        // no end.
        if (data.size() + n >= MaxArchiveBytes)
            throw EZLBError(QStringLiteral("Stream too large"));
        data.append(buffer, n);
    }
    return data;
}

// Every body has its own bytes: entries that share them would let a small archive expand
// into any number of copies.
void RequireSeparateBodies(const std::vector<TZLBFileRec> &entries)
{
    std::vector<std::pair<qint64, qint64>> bodies;
    bodies.reserve(entries.size());
    for (const TZLBFileRec &rec : entries) {
        // Empty bodies occupy no bytes and may share a start with another entry, so they are left
        // out.
        if (rec.csize > 0)
            bodies.emplace_back(rec.start, qint64(rec.start) + rec.csize);
    }
    // Once sorted by start, comparing neighbours is enough. The ranges 0 to 10 and 10 to 25 may
    // touch; 0 to 10 and 8 to 12 overlap and are refused.
    std::sort(bodies.begin(), bodies.end());
    for (size_t i = 1; i < bodies.size(); ++i) {
        if (bodies[i].first < bodies[i - 1].second)
            throw EZLBError(FileListText);
    }
}

} // namespace

// --- records ---------------------------------------------------------------------------

QByteArray TZLBArchiveRec::Pack() const
{
    // Five 32-bit numbers at offsets 0 to 16, one byte at 20 and 15 reserved bytes up to offset
    // 35. Unpack uses the same offsets, so a change here has to be made there too.
    QByteArray out(Size, '\0');
    putInt(out, 0, CRC);
    putInt(out, 4, FileCount);
    putInt(out, 8, Version);
    putInt(out, 12, RegistrySize);
    putInt(out, 16, ArchiveSize);
    out[20] = char(CompressedRegistry);
    for (int i = 0; i < 15; ++i)
        out[21 + i] = char(Reserved[size_t(i)]);
    return out;
}

// Does no checking; data must hold Size bytes, and OpenArchive compares the CRC before it relies
// on the fields.
TZLBArchiveRec TZLBArchiveRec::Unpack(const char *data)
{
    TZLBArchiveRec r;
    r.CRC = getInt(data, 0);
    r.FileCount = getInt(data, 4);
    r.Version = getInt(data, 8);
    r.RegistrySize = getInt(data, 12);
    r.ArchiveSize = getInt(data, 16);
    r.CompressedRegistry = static_cast<quint8>(data[20]);
    for (int i = 0; i < 15; ++i)
        r.Reserved[size_t(i)] = static_cast<quint8>(data[21 + i]);
    return r;
}

QString TZLBFileRec::Name() const
{
    return plat::fromAnsi(name);
}

QString TZLBFileRec::Path() const
{
    return plat::fromAnsi(path);
}

QByteArray TZLBFileRec::Pack() const
{
    // Two 256-byte strings, four 32-bit numbers and two single bytes. The zero fill matters
    // because short names leave most of their field unwritten, and the table should not depend on
    // leftover memory.
    QByteArray out(Size, '\0');
    putShortString(out, 0, name);
    putShortString(out, 256, path);
    putInt(out, 512, osize);
    putInt(out, 516, csize);
    putInt(out, 520, start);
    putInt(out, 524, CRC);
    out[528] = char(Status);
    out[529] = char(CompressionLevel);
    return out;
}

TZLBFileRec TZLBFileRec::Unpack(const char *data)
{
    TZLBFileRec r;
    r.name = getShortString(data, 0);
    r.path = getShortString(data, 256);
    r.osize = getInt(data, 512);
    r.csize = getInt(data, 516);
    r.start = getInt(data, 520);
    r.CRC = getInt(data, 524);
    // A number that matches no known status is carried along as it is; ReadRegistry refuses it
    // later.
    r.Status = static_cast<TFileStatus>(static_cast<quint8>(data[528]));
    r.CompressionLevel = static_cast<quint8>(data[529]);
    return r;
}

// --- component -------------------------------------------------------------------------

TZLBArchive::TZLBArchive(TComponent *AOwner) : TComponent(AOwner)
{
    // The lookup table of the common reflected CRC-32: each entry is the effect of one byte value
    // after eight single-bit steps. For n = 128, seven shifts bring c down to 1 and the eighth
    // gives 0xEDB88320.
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        fCRC32Table[n] = c;
    }
}

TZLBArchive::~TZLBArchive()
{
    fArchiveRegistry.clear();
}

int TZLBArchive::FileCount() const
{
    RequireOpen();
    return int(fArchiveRegistry.size());
}

// An archive counts as open as soon as it has a name, which includes one from CreateArchive that
// has no file on disk yet.
void TZLBArchive::RequireOpen() const
{
    if (fArchive.isEmpty())
        throw EZLBError(NoArchiveText);
}

// Carries a running value and does no inversion itself, so data can be fed in pieces. A caller
// starts with 0xFFFFFFFF and inverts the final result.
quint32 TZLBArchive::UpdateCRC(quint32 crc, const char *data, qint64 size) const
{
    for (qint64 i = 0; i < size; ++i)
        crc = fCRC32Table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The CRC of the whole stream except its last trailing bytes. On opening, that leaves out the
// trailer, which holds the CRC itself; while writing, the trailer is not there yet and trailing is
// 0. The position is put back at the end.
quint32 TZLBArchive::StreamCRC(QIODevice &stream, qint64 trailing) const
{
    const qint64 position = stream.pos();
    seekTo(stream, 0, fArchive);
    qint64 left = stream.size() - trailing;
    quint32 crc = 0xFFFFFFFFu;
    char buffer[CrcChunk];
    while (left > 0) {
        const qint64 n = stream.read(buffer, qMin(left, CrcChunk));
        if (n <= 0)
            throw error(QStringLiteral("Unable to read file (%s)"), fArchive);
        crc = UpdateCRC(crc, buffer, n);
        left -= n;
    }
    seekTo(stream, position, fArchive);
    return ~crc;
}

void TZLBArchive::Progress(TInternalFlags flag, const QString &text, qint64 index, qint64 total)
{
    // Kept even without a handler, because Deflate reports its own progress under the flag and
    // text that were set last.
    fProgressFlag = flag;
    fProgressText = text;
    fProgressIndex = index;
    fProgressTotal = total;
    if (!OnProgress)
        return;
    // Integer rounding to the nearest percent: 1 of 3 gives 203 / 6 = 33 and 2 of 3 gives 403 / 6
    // = 67. A total of 0 reports 0 instead of dividing by it.
    const int percentage = total > 0 ? int((200 * index + total) / (2 * total)) : 0;
    OnProgress(text, percentage);
}

// Resets the progress state and reports 0 under the archive's name; after CloseArchive has cleared
// that name, the text is empty.
void TZLBArchive::FinalProgress()
{
    fProgressFlag = ifClear;
    fProgressText.clear();
    fProgressIndex = 0;
    fProgressTotal = 0;
    if (OnProgress)
        OnProgress(fArchive, 0);
}

void TZLBArchive::LogError(const QString &message)
{
    if (OnErrorLogged)
        OnErrorLogged(message);
}

std::unique_ptr<QFile> TZLBArchive::OpenForReading(const QString &name) const
{
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::ReadOnly))
        throw error(UnableToOpenText, name);
    return file;
}

void TZLBArchive::AddFolderFiles(const QString &Folder, QStringList &FileList)
{
    const QDirIterator::IteratorFlags flags =
        RecursePaths ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System, flags);
    QStringList found;
    while (it.hasNext())
        found << it.next();
    // The iterator promises no order, so sorting gives the same folder the same order of entries
    // each time.
    found.sort();
    FileList << found;
}

// Builds the name and path exactly as they would be stored, shortened and converted alike, so a
// lookup compares like with like. Without SavePaths the path stays empty, and "a/x.txt" and
// "b/x.txt" become the same entry.
TZLBFileRec TZLBArchive::EntryNamesFor(const QString &Filename) const
{
    TZLBFileRec rec;
    rec.name = shortAnsi(fileNameOf(Filename));
    if (SavePaths)
        rec.path = shortAnsi(storedFolderOf(Filename));
    return rec;
}

// The index of the first entry with the same key, or -1.
int TZLBArchive::FindEntry(const std::vector<TZLBFileRec> &entries, const TZLBFileRec &names) const
{
    const QString key = entryKey(names);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entryKey(entries[i]) == key)
            return int(i);
    }
    return -1;
}

int TZLBArchive::FileInArchive(const QString &Filename) const
{
    RequireOpen();
    return FindEntry(fArchiveRegistry, EntryNamesFor(Filename));
}

TZLBFileRec TZLBArchive::GetFileItem(int index) const
{
    // The negative case has to be tested first, as the cast to size_t would turn it into a huge
    // number.
    if (index < 0 || size_t(index) >= fArchiveRegistry.size())
        throw EZLBError(QStringLiteral("Index out of bounds"));
    return fArchiveRegistry[size_t(index)];
}

// --- create, open, close ---------------------------------------------------------------

void TZLBArchive::CreateArchive(const QString &Filename)
{
    CloseArchive();
    if (Filename.isEmpty())
        return;
    // Refused without taking the name: a later add would otherwise replace that file.
    if (QFileInfo::exists(Filename))
        throw EZLBError(QStringLiteral("File already exists"));
    fArchive = Filename;
    if (OnArchiveOpened)
        OnArchiveOpened();
    // Tells CopyExistingBodies, UpdateFiles and DeleteFiles that there is no file to read yet.
    fNewArchive = true;
}

bool TZLBArchive::OpenArchive(const QString &Filename)
{
    CloseArchive();
    fArchive = Filename;
    if (Filename.isEmpty())
        return false;
    // Each failure below goes through this, so the object ends up closed and does not keep the
    // name of an archive it could not load.
    auto fail = [this](const QString &text) {
        CloseArchive();
        return EZLBError(text);
    };
    if (!QFileInfo::exists(Filename))
        throw fail(QStringLiteral("Archive file not found"));
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(plat::format(UnableToOpenText, {Filename}));
    const qint64 size = file.size();
    if (size < TZLBArchiveRec::Size || size > MaxArchiveBytes)
        throw fail(CorruptedText);

    QByteArray trailerBytes;
    quint32 crc = 0;
    try {
        // The CRC is taken over the file before any trailer field is used, so damaged counts or
        // offsets are noticed here first.
        crc = StreamCRC(file, TZLBArchiveRec::Size);
        seekTo(file, size - TZLBArchiveRec::Size, Filename);
        trailerBytes = file.read(TZLBArchiveRec::Size);
    } catch (const EZLBError &) {
        throw fail(CorruptedText);
    }
    if (trailerBytes.size() != TZLBArchiveRec::Size)
        throw fail(CorruptedText);
    const TZLBArchiveRec trailer = TZLBArchiveRec::Unpack(trailerBytes.constData());
    if (quint32(trailer.CRC) != crc)
        throw fail(CorruptedText);

    try {
        // Read into a local list, so the member stays empty if any entry is refused.
        std::vector<TZLBFileRec> entries = ReadRegistry(file, trailer);
        fArchiveDetails = trailer;
        fArchiveRegistry = std::move(entries);
        if (OnArchiveOpened)
            OnArchiveOpened();
    } catch (const std::exception &) {
        throw fail(FileListText);
    }
    FinalProgress();
    return true;
}

// The entry table, every count and offset checked against the file before it is used.
std::vector<TZLBFileRec> TZLBArchive::ReadRegistry(QFile &file, const TZLBArchiveRec &trailer)
{
    const qint64 bodies = trailer.ArchiveSize;
    const qint64 count = trailer.FileCount;
    // The table's length follows from the file size and the end of the bodies; the trailer's
    // RegistrySize plays no part in it.
    const qint64 tableBytes = file.size() - TZLBArchiveRec::Size - bodies;
    if (count < 0 || count > MaxEntries || bodies < 0 || tableBytes < 0)
        throw EZLBError(FileListText);
    const qint64 needed = count * TZLBFileRec::Size;
    // The extra 64 bytes leave room for very short streams, where the ratio alone would be too
    // tight.
    const qint64 room = trailer.CompressedRegistry ? tableBytes * MaxInflateRatio + 64 : tableBytes;
    if (needed > room)
        throw EZLBError(FileListText);

    seekTo(file, bodies, file.fileName());
    const QByteArray stored = file.read(tableBytes);
    if (stored.size() != tableBytes)
        throw EZLBError(FileListText);
    // An uncompressed table may be followed by surplus bytes, which are cut off.
    const QByteArray table = trailer.CompressedRegistry ? InflateTable(stored, needed) : stored.left(needed);

    std::vector<TZLBFileRec> entries;
    entries.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        TZLBFileRec rec = TZLBFileRec::Unpack(table.constData() + i * TZLBFileRec::Size);
        // The sum is made in 64 bits, since two large 32-bit values would overflow. A body has to
        // end before the table begins.
        const bool inside =
            rec.osize >= 0 && rec.csize >= 0 && rec.start >= 0 && qint64(rec.start) + rec.csize <= bodies;
        const bool known = rec.Status == fsCompressed || (rec.Status == fsStored && rec.csize == rec.osize);
        // A body cannot inflate beyond what deflate's best ratio allows.
        const bool inflatable =
            rec.Status == fsStored || rec.osize <= qint64(rec.csize) * MaxInflateRatio + 64;
        // With a csize of 10, a compressed entry may claim up to 10 * 1032 + 64 = 10384 bytes. One
        // entry that fails a test rejects the whole table.
        if (!inside || !known || !inflatable)
            throw EZLBError(FileListText);
        entries.push_back(std::move(rec));
    }
    RequireSeparateBodies(entries);
    return entries;
}

// Exactly needed bytes of the zlib stream; the buffer grows with what the stream really
// holds, never beyond needed.
QByteArray TZLBArchive::InflateTable(const QByteArray &stored, qint64 needed)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EZLBError(FileListText);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData()));
    zs.avail_in = uInt(stored.size());
    QByteArray table;
    int rc = Z_OK;
    try {
        // Once the input is used up, inflate can make no progress and returns Z_BUF_ERROR, which
        // ends the loop on a truncated stream. With needed at 0 the loop does not run and the
        // table is empty.
        while (table.size() < needed && rc == Z_OK) {
            const qsizetype used = table.size();
            const qint64 chunk = qMin(ReadChunk, needed - used);
            table.resize(used + chunk);
            zs.next_out = reinterpret_cast<Bytef *>(table.data() + used);
            zs.avail_out = uInt(chunk);
            rc = inflate(&zs, Z_NO_FLUSH);
            // Cuts the buffer back to the bytes really produced, so that table.size() can serve as
            // the count.
            table.resize(used + chunk - qsizetype(zs.avail_out));
            Progress(ifOpening, QStringLiteral("Extracting archive registry"), table.size(), needed);
        }
    } catch (...) {
        // Growing the buffer or a progress handler may throw, and the zlib state has to be
        // released on that path too.
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    // Z_OK is accepted besides Z_STREAM_END because the loop stops at the needed bytes, possibly
    // before zlib has seen the end of the stream.
    if (table.size() != needed || (rc != Z_OK && rc != Z_STREAM_END))
        throw EZLBError(FileListText);
    return table;
}

// Also the first step of CreateArchive and OpenArchive, so it must work when nothing is open.
void TZLBArchive::CloseArchive()
{
    fArchiveRegistry.clear();
    fNewArchive = false;
    fArchiveDetails = TZLBArchiveRec();
    fArchive.clear();
    FinalProgress();
}

// --- writing ---------------------------------------------------------------------------

QByteArray TZLBArchive::Deflate(const QByteArray &data, int level)
{
    z_stream zs{};
    // Window bits of 15 write the zlib header and checksum that inflateInit expects when the data
    // is read back.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZLBError(QStringLiteral("Unable to compress data"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    try {
        while (rc != Z_STREAM_END) {
            const qsizetype used = out.size();
            out.resize(used + DeflateBlock);
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
            zs.avail_out = uInt(DeflateBlock);
            // All input is handed over at once, so each call says Z_FINISH; until the output fits,
            // zlib asks for another block with Z_OK or Z_BUF_ERROR.
            rc = deflate(&zs, Z_FINISH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw EZLBError(QStringLiteral("Unable to compress data"));
            out.resize(used + DeflateBlock - qsizetype(zs.avail_out));
            // Uses the flag and text the caller set through Progress just before.
            Progress(fProgressFlag, fProgressText, qint64(zs.total_in), data.size());
        }
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    return out;
}

// Compresses data, writes it at the end of temp and fills in the sizes, start, CRC and status of
// rec. The name and path are left as the caller set them.
void TZLBArchive::AppendBody(plat::SafeFileWriter &temp, const QByteArray &data, TZLBFileRec &rec,
                             TInternalFlags flag, const QString &text)
{
    Progress(flag, text, 0, data.size());
    const QByteArray packed = Deflate(data, zlibLevel(CompressionLevel));
    const qint64 start = temp.size();
    rec.osize = qint32(data.size());
    // Taken over the uncompressed data, so the check on extraction is the same for stored and
    // compressed bodies.
    rec.CRC = qint32(~UpdateCRC(0xFFFFFFFFu, data.constData(), data.size()));
    rec.start = qint32(start);
    // Compression has to win by at least one byte, otherwise the raw data is stored. An empty file
    // is therefore stored with a csize of 0.
    const bool compress = data.size() > packed.size();
    const QByteArray &body = compress ? packed : data;
    // Checked before the write and before the cast of the size to 32 bits.
    if (start + body.size() >= MaxArchiveBytes)
        throw EZLBError(QStringLiteral("Archive too large"));
    rec.csize = qint32(body.size());
    rec.Status = compress ? fsCompressed : fsStored;
    rec.CompressionLevel = compress ? quint8(CompressionLevel) : quint8(fcNone);
    seekTo(temp, start, temp.fileName());
    writeAll(temp, body.constData(), body.size(), temp.fileName());
}

// Moves the stored bytes over as they are, without inflating them, so size, CRC and status stay
// valid. On entry rec.start is the offset in the old archive; it gets its new value last, after
// the old one has been used for the seek.
void TZLBArchive::CopyBody(QFile &source, plat::SafeFileWriter &temp, TZLBFileRec &rec)
{
    const qint64 start = temp.size();
    seekTo(source, rec.start, fArchive);
    seekTo(temp, start, temp.fileName());
    qint64 left = rec.csize;
    char buffer[ReadChunk];
    while (left > 0) {
        const qint64 n = source.read(buffer, qMin(left, ReadChunk));
        if (n <= 0)
            throw error(UnableToOpenText, fArchive);
        writeAll(temp, buffer, n, temp.fileName());
        left -= n;
    }
    rec.start = qint32(start);
}

// Copies the whole body area in one piece to the start of temp. The offsets stay the same, which
// is why the old registry can be returned unchanged; it must run while temp is still empty.
std::vector<TZLBFileRec> TZLBArchive::CopyExistingBodies(plat::SafeFileWriter &temp)
{
    if (fNewArchive)
        return {};
    const auto source = OpenForReading(fArchive);
    qint64 left = fArchiveDetails.ArchiveSize;
    char buffer[ReadChunk];
    while (left > 0) {
        const qint64 n = source->read(buffer, qMin(left, ReadChunk));
        if (n <= 0)
            throw error(UnableToOpenText, fArchive);
        writeAll(temp, buffer, n, temp.fileName());
        left -= n;
    }
    return fArchiveRegistry;
}

// Appends the table and the trailer to the bodies already in temp. It has to run after the last
// body, because the size of temp at this moment is recorded as the end of the bodies.
void TZLBArchive::WriteRegistry(plat::SafeFileWriter &temp, const std::vector<TZLBFileRec> &entries)
{
    TZLBArchiveRec trailer;
    trailer.ArchiveSize = qint32(temp.size());
    QByteArray records;
    records.reserve(qsizetype(entries.size()) * TZLBFileRec::Size);
    for (const TZLBFileRec &rec : entries)
        records += rec.Pack();
    seekTo(temp, trailer.ArchiveSize, temp.fileName());
    try {
        Progress(ifWritingRegistry, QStringLiteral("Writing archive registry"), 0, records.size());
        const QByteArray packed = Deflate(records, zlibLevel(CompressionLevel));
        writeAll(temp, packed.constData(), packed.size(), temp.fileName());
        trailer.RegistrySize = qint32(packed.size());
        trailer.CompressedRegistry = 1;
    } catch (const EZLBError &) {
        // If compressing or writing the table fails, the partial table is cut off and the records
        // are written plain. ReadRegistry tells the two forms apart by CompressedRegistry.
        if (!temp.resize(trailer.ArchiveSize))
            throw;
        seekTo(temp, trailer.ArchiveSize, temp.fileName());
        writeAll(temp, records.constData(), records.size(), temp.fileName());
        trailer.RegistrySize = 0;
        trailer.CompressedRegistry = 0;
    }
    if (temp.size() + TZLBArchiveRec::Size > MaxArchiveBytes)
        throw EZLBError(QStringLiteral("Archive too large"));
    trailer.FileCount = qint32(entries.size());
    trailer.Version = 1;
    // Taken after the table and before the trailer, the same range OpenArchive checks when it
    // leaves the trailer out.
    trailer.CRC = qint32(StreamCRC(temp, 0));
    seekTo(temp, temp.size(), temp.fileName());
    const QByteArray packed = trailer.Pack();
    writeAll(temp, packed.constData(), packed.size(), temp.fileName());
}

// Runs one change of the archive. The writer puts the bodies into temp and fills entries; if it
// returns false, temp is dropped and the archive stays open as it was. A temporary that cannot be
// created is thrown to the caller, whereas exceptions after that point are turned into fLastError.
void TZLBArchive::RunWriter(const Writer &writer)
{
    // The new archive is built in a temporary file beside it (exclusive, owner-only) and
    // takes its place, flushed to disk, only when complete.
    std::optional<plat::SafeFileWriter> temp;
    try {
        temp.emplace(fArchive);
    } catch (const Exception &e) {
        plat::debugOutput(e.message());
        throw error(QStringLiteral("Unable to create temporary file (%s)"), fArchive);
    }
    fLastError.clear();
    bool replaced = false;
    try {
        std::vector<TZLBFileRec> entries;
        if (!writer(*temp, entries))
            return; // the temporary goes with temp
        WriteRegistry(*temp, entries);
        temp->commit();
        replaced = true;
        // A copy is needed, since CloseArchive clears fArchive before OpenArchive uses the name.
        const QString name = fArchive;
        CloseArchive();
        // Opening it again loads the new registry from the file and checks what was written.
        OpenArchive(name);
    } catch (const std::exception &e) {
        // The text has to be taken before temp is reset, because the writer's own error goes away
        // with it.
        const auto *known = dynamic_cast<const Exception *>(&e);
        // A failed write says why in its own words (a full disk, for example).
        fLastError = temp->failed()     ? temp->errorString()
                     : known != nullptr ? known->message()
                                        : QStringLiteral("Out of memory");
        temp.reset();
        if (replaced) {
            // The written archive does not read back: it must not stay behind.
            const QString name = fArchive;
            CloseArchive();
            if (!name.isEmpty())
                QFile::remove(name);
        }
    }
}

void TZLBArchive::AddFile(const QString &Filename)
{
    // The file is read inside the writer, not here, so an unreadable file shows up in fLastError
    // and not as an exception.
    AddBody(Filename, [&Filename] { return readSource(Filename); });
}

void TZLBArchive::AddStream(const QString &Filename, QIODevice *InStream)
{
    AddBody(Filename, [InStream] { return readStream(InStream); });
}

// Shared by AddFile and AddStream. A closed archive or a name already present is thrown before a
// temporary file is made.
void TZLBArchive::AddBody(const QString &Filename, const std::function<QByteArray()> &read)
{
    RequireOpen();
    const TZLBFileRec names = EntryNamesFor(Filename);
    if (FindEntry(fArchiveRegistry, names) >= 0)
        throw EZLBError(QStringLiteral("File already exists"));
    RunWriter([&](plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries) {
        // Comes before the new body, as the old offsets hold only if the old bodies start at 0.
        entries = CopyExistingBodies(temp);
        const QByteArray data = read();
        TZLBFileRec rec = names;
        AppendBody(temp, data, rec, ifAdding, plat::format(QStringLiteral("Updating %s"), {Filename}));
        entries.push_back(rec);
        return true;
    });
    FinalProgress();
}

void TZLBArchive::ExpandFolders(QStringList &FileList)
{
    QStringList folders;
    // Runs backwards so that takeAt does not shift the items still to be visited, and prepend
    // restores their order: a, D1, b, D2 leaves a, b in the list and D1, D2 in folders.
    for (qsizetype i = FileList.size() - 1; i >= 0; --i) {
        if (QFileInfo(FileList.at(i)).isDir())
            folders.prepend(FileList.takeAt(i));
    }
    // The folders are already out of the list here; without RecursePaths their content is not
    // added.
    if (!RecursePaths)
        return;
    for (const QString &folder : std::as_const(folders))
        AddFolderFiles(folder, FileList);
}

// Adds the files in one pass and empties FileList on the way. Duplicates and unreadable files are
// logged and skipped, and the rest still goes in.
void TZLBArchive::AddFiles(QStringList &FileList)
{
    RequireOpen();
    ExpandFolders(FileList);
    RunWriter([&](plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries) {
        entries = CopyExistingBodies(temp);
        bool added = false;
        while (!FileList.isEmpty()) {
            const QString file = FileList.takeFirst();
            TZLBFileRec rec = EntryNamesFor(file);
            // Two entries of one name could never both be found again: the second is left out.
            if (FindEntry(entries, rec) >= 0) {
                LogError(plat::format(QStringLiteral("%s already exists in the archive"), {file}));
                continue;
            }
            QByteArray data;
            try {
                data = readSource(file);
            } catch (const EZLBError &) {
                LogError(plat::format(UnableToOpenText, {file}));
                continue;
            }
            AppendBody(temp, data, rec, ifAdding, plat::format(QStringLiteral("Updating %s"), {file}));
            entries.push_back(rec);
            added = true;
        }
        // When nothing was added, false keeps the archive from being rewritten for no change.
        return added;
    });
    FinalProgress();
}

void TZLBArchive::UpdateFile(const QString &Filename, int FileIndex)
{
    RequireOpen();
    // The index has to be the very entry that Filename resolves to, so a stale index does not
    // overwrite another file's body.
    if (FileIndex < 0 || FileInArchive(Filename) != FileIndex)
        throw EZLBError(QStringLiteral("File not found in archive"));
    ReplaceBody(FileIndex, Filename, [&Filename] { return readSource(Filename); });
}

void TZLBArchive::UpdateStream(const QString &Filename, QIODevice *InStream)
{
    RequireOpen();
    const int index = FileInArchive(Filename);
    if (index < 0)
        throw EZLBError(QStringLiteral("File not found in archive"));
    ReplaceBody(index, Filename, [InStream] { return readStream(InStream); });
}

// Rewrites the archive with the body of entry index read afresh, the others copied.
void TZLBArchive::ReplaceBody(int index, const QString &Filename, const std::function<QByteArray()> &read)
{
    RunWriter([&](plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries) {
        const auto source = OpenForReading(fArchive);
        // Starts from the old records, so names, paths and order are kept; CopyBody and AppendBody
        // then correct the offsets one by one.
        entries = fArchiveRegistry;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (int(i) == index)
                AppendBody(temp, read(), entries[i], ifUpdating,
                           plat::format(QStringLiteral("Updating %s"), {Filename}));
            else
                CopyBody(*source, temp, entries[i]);
        }
        return true;
    });
    FinalProgress();
}

// Replaces the bodies of entries whose names are in FileList. Used names are taken out, so after a
// full pass the list holds those without a match. Unlike in AddFiles, an unreadable file ends the
// whole update, with the reason in fLastError and the archive unchanged.
void TZLBArchive::UpdateFiles(QStringList &FileList)
{
    RequireOpen();
    ExpandFolders(FileList);
    RunWriter([&](plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries) {
        if (fNewArchive)
            return false;
        const auto source = OpenForReading(fArchive);
        entries = fArchiveRegistry;
        bool changed = false;
        // Goes by entry and not by file name, so that the bodies are written in the registry's
        // order.
        for (TZLBFileRec &rec : entries) {
            qsizetype match = -1;
            for (qsizetype j = 0; j < FileList.size() && match < 0; ++j) {
                if (entryKey(EntryNamesFor(FileList.at(j))) == entryKey(rec))
                    match = j;
            }
            if (match < 0) {
                CopyBody(*source, temp, rec);
                continue;
            }
            const QString file = FileList.takeAt(match);
            AppendBody(temp, readSource(file), rec, ifUpdating,
                       plat::format(QStringLiteral("Updating %s"), {file}));
            changed = true;
        }
        return changed;
    });
    FinalProgress();
}

// Matched names are removed from FileList, and those left over had no entry. Each name removes one
// entry at most.
void TZLBArchive::DeleteFiles(QStringList &FileList)
{
    RequireOpen();
    if (fNewArchive)
        return;               // nothing written yet, nothing to delete
    OpenForReading(fArchive); // raises when the archive cannot be read
    std::vector<TZLBFileRec> kept;
    for (const TZLBFileRec &rec : fArchiveRegistry) {
        qsizetype match = -1;
        for (qsizetype j = 0; j < FileList.size() && match < 0; ++j) {
            if (entryKey(EntryNamesFor(FileList.at(j))) == entryKey(rec))
                match = j;
        }
        if (match >= 0)
            FileList.removeAt(match);
        else
            kept.push_back(rec);
    }
    // No match means no rewrite; the archive and its registry stay as they are.
    if (kept.size() == fArchiveRegistry.size()) {
        FinalProgress();
        return;
    }
    RunWriter([&](plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries) {
        const auto source = OpenForReading(fArchive);
        entries = kept;
        // The bodies close up without gaps. With bodies of 10, 20 and 30 bytes and the middle one
        // deleted, the third moves from offset 30 to 10.
        for (TZLBFileRec &rec : entries)
            CopyBody(*source, temp, rec);
        return true;
    });
    FinalProgress();
}

// --- extracting ------------------------------------------------------------------------

bool TZLBArchive::IsSafeEntry(const TZLBFileRec &rec) const
{
    // The name has to be one plain component, since it is appended to the folder as it stands.
    const QString name = rec.Name();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    QString path = rec.Path();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts are skipped, so a path like "\Docs\" counts as the folder Docs below the
    // destination.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // A writer removes the drive part; one left in is not a folder below the destination.
        if (part == QLatin1String("..") || part.contains(QLatin1Char(':')) || part.contains(QChar(0)))
            return false;
    }
    return true;
}

// Writes one entry to target and checks length and CRC as it goes. The checks come last, when the
// bytes have already been written: ExtractToFolder then does not commit its file, but a caller's
// stream keeps what it received. crcMismatchIsCorrupt just chooses the message.
void TZLBArchive::ExtractEntry(int index, QIODevice &target, bool crcMismatchIsCorrupt)
{
    const TZLBFileRec rec = GetFileItem(index);
    const auto source = OpenForReading(fArchive);
    const QString text = plat::format(QStringLiteral("Extracting %s"), {rec.Name()});
    const EZLBError corrupt = error(QStringLiteral("File (%d) is corrupt"), index);
    seekTo(*source, rec.start, fArchive);
    quint32 crc = 0xFFFFFFFFu;
    qint64 written = 0;
    char input[ReadChunk];
    char output[ReadChunk];
    // The common path for stored and inflated bytes, so CRC, count and progress cannot drift apart
    // between the two.
    auto deliver = [&](const char *data, qint64 n) {
        crc = UpdateCRC(crc, data, n);
        writeAll(target, data, n, rec.Name());
        written += n;
        Progress(ifExtracting, text, written, rec.osize);
    };
    qint64 left = rec.csize;
    if (rec.Status == fsStored) {
        while (left > 0) {
            const qint64 n = source->read(input, qMin(left, ReadChunk));
            if (n <= 0)
                throw corrupt;
            deliver(input, n);
            left -= n;
        }
    } else {
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            throw corrupt;
        int rc = Z_OK;
        while (written < rec.osize && rc != Z_STREAM_END) {
            // The input buffer is refilled only when zlib has consumed it, because next_in points
            // into it.
            if (zs.avail_in == 0 && left > 0) {
                const qint64 n = source->read(input, qMin(left, ReadChunk));
                if (n <= 0)
                    break;
                left -= n;
                zs.next_in = reinterpret_cast<Bytef *>(input);
                zs.avail_in = uInt(n);
            }
            zs.next_out = reinterpret_cast<Bytef *>(output);
            // The room is capped at what the entry still lacks, so no more than osize bytes are
            // written. For 5000 bytes that is at most 4096 and then 904.
            zs.avail_out = uInt(qMin<qint64>(ReadChunk, rec.osize - written));
            const uInt room = zs.avail_out;
            rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR is no damage here: zlib merely needs more input, which the next round
            // supplies if any is left.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                inflateEnd(&zs);
                throw corrupt;
            }
            const qint64 produced = qint64(room - zs.avail_out);
            try {
                deliver(output, produced);
            } catch (...) {
                inflateEnd(&zs);
                throw;
            }
            if (produced == 0 && zs.avail_in == 0 && left == 0)
                break; // the body ends before the entry is complete
        }
        inflateEnd(&zs);
    }
    if (written != rec.osize)
        throw corrupt;
    // The final inversion of the CRC; the registry holds the inverted value too.
    if (CheckCRC && ~crc != quint32(rec.CRC))
        throw crcMismatchIsCorrupt ? corrupt : error(QStringLiteral("File (%d) failed CRC check"), index);
}

namespace {
// Expects canonical paths; a folder that does not exist has an empty one and counts as outside.
// The added slash keeps "/data/ab" from passing as a folder inside "/data/a".
bool isInside(const QString &folder, const QString &base)
{
    if (folder.isEmpty() || base.isEmpty())
        return false;
    if (folder == base || base == QLatin1String("/"))
        return true;
    return folder.startsWith(base + QLatin1Char('/'));
}
} // namespace

void TZLBArchive::ExtractToFolder(const QString &Destination, int index, bool makeFolder)
{
    const TZLBFileRec rec = GetFileItem(index);
    if (!IsSafeEntry(rec))
        throw error(QStringLiteral("File (%d) has an unsafe name"), index);
    const QString base = Destination.isEmpty() ? QStringLiteral(".") : Destination;
    QString folder = base;
    if (ExtractWithPath)
        folder += QLatin1Char('/') + rec.Path().replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Removes doubled slashes, which arise when the stored path begins with "\".
    folder = QDir::cleanPath(folder);
    const EZLBError unsafe = error(QStringLiteral("File (%d) has an unsafe name"), index);
    if (makeFolder) {
        if (!plat::makePrivateFolders(base))
            throw EZLBError(QStringLiteral("Unable to create destination path"));
        // Checked before anything is created: a folder on the way may be a link to elsewhere.
        QString existing = folder;
        // Climbs to the nearest folder that exists, as only that has a canonical path. It stops
        // where the parent equals the path itself.
        while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
            existing = QFileInfo(existing).path();
        if (!isInside(QFileInfo(existing).canonicalFilePath(), QFileInfo(base).canonicalFilePath()))
            throw unsafe;
        if (!plat::makePrivateFolders(folder))
            throw EZLBError(QStringLiteral("Unable to create destination path"));
    }
    const QString targetName = folder + QLatin1Char('/') + rec.Name();
    if (!QFileInfo(folder).isDir())
        throw error(UnableToOpenText, targetName);
    // Tested on the final folder as well, which also covers calls without makeFolder. A link in
    // the target's place is refused.
    if (!isInside(QFileInfo(folder).canonicalFilePath(), QFileInfo(base).canonicalFilePath()) ||
        QFileInfo(targetName).isSymLink())
        throw unsafe;
    if (QFileInfo::exists(targetName) && OnReplaceFile) {
        // The handler has to say yes for the file to be replaced; without a handler an existing
        // file is replaced unasked.
        bool replace = false;
        OnReplaceFile(targetName, replace);
        if (!replace)
            return;
    }
    // Written beside the target and put in place, flushed to disk, only when whole.
    std::optional<plat::SafeFileWriter> target;
    try {
        target.emplace(targetName);
    } catch (const Exception &) {
        throw error(UnableToOpenText, targetName);
    }
    ExtractEntry(index, *target, true);
    try {
        target->commit();
    } catch (const Exception &e) {
        plat::debugOutput(e.message());
        throw error(QStringLiteral("Unable to write file (%s)"), targetName);
    }
    if (OnFileExtracted)
        OnFileExtracted(targetName);
}

void TZLBArchive::ExtractAll(const QString &Destination)
{
    RequireOpen();
    // Every name is checked before the first file is written.
    for (size_t i = 0; i < fArchiveRegistry.size(); ++i) {
        if (!IsSafeEntry(fArchiveRegistry[i]))
            throw error(QStringLiteral("File (%d) has an unsafe name"), int(i));
    }
    // Each file is put in place on its own, so when one fails, those before it remain in the
    // destination.
    for (size_t i = 0; i < fArchiveRegistry.size(); ++i)
        ExtractToFolder(Destination, int(i), true);
    FinalProgress();
}

void TZLBArchive::ExtractFileByIndex(const QString &Destination, int index)
{
    RequireOpen();
    // Called for its range check alone, so a bad index is raised first.
    GetFileItem(index);
    // Folders are created only when the stored paths are used; otherwise the destination must
    // already exist.
    ExtractToFolder(Destination, index, ExtractWithPath);
    FinalProgress();
}

namespace {
// Takes the name as the archive shows it, path included, with either slash: "docs/a.xml" finds
// "Docs\a.xml". SavePaths plays no part and no drive is removed, unlike in FileInArchive.
int findByGivenName(const std::vector<TZLBFileRec> &entries, QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString key = asciiLower(name);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entryKey(entries[i]) == key)
            return int(i);
    }
    return -1;
}
} // namespace

void TZLBArchive::ExtractFileByName(const QString &Destination, const QString &Filename)
{
    RequireOpen();
    const int index = findByGivenName(fArchiveRegistry, Filename);
    if (index < 0)
        throw EZLBError(QStringLiteral("File not found in archive"));
    ExtractToFolder(Destination, index, true);
    FinalProgress();
}

void TZLBArchive::ExtractStreamByIndex(QIODevice *OutFile, int index)
{
    RequireOpen();
    // Fetched before writing, so a bad index is raised first; the copy also supplies the name for
    // the event.
    const TZLBFileRec rec = GetFileItem(index);
    if (!OutFile || !OutFile->isWritable())
        throw EZLBError(QStringLiteral("Unable to write stream"));
    ExtractEntry(index, *OutFile, false);
    if (OnStreamExtracted)
        OnStreamExtracted(rec.Path() + rec.Name());
    FinalProgress();
}

void TZLBArchive::ExtractStreamByName(QIODevice *OutFile, const QString &Filename)
{
    RequireOpen();
    const int index = findByGivenName(fArchiveRegistry, Filename);
    if (index < 0)
        throw EZLBError(QStringLiteral("File not found in archive"));
    // Does the writability check, the event and the final progress report as well.
    ExtractStreamByIndex(OutFile, index);
}
