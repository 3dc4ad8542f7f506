/*
 * Exercises TZLBArchive on real files in a temporary folder, checking both the bytes it writes and
 * the errors it reports. Two kinds of input are used: archives made by the component, which are
 * taken apart with zlib and fixed offsets, and archives put together by buildArchive, whose
 * whole-file CRC is right so that opening gets as far as the table and the bodies. The shared
 * layout is bodies first, then a table of 532-byte records, then a 36-byte trailer that tells
 * where the table starts. Failure tests compare the raised message or LastError, then look at the
 * disk to see that the old content stands and nothing was left behind.
 */
#include "ZLIBArchive.h"

#include "SafeWriteFault.h"
#include "TempTree.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

namespace {

// Replaces whatever the file held, since WriteOnly without Append truncates; loops rely on this to
// reuse one name. The ASSERT macros need a void function and leave only this helper, so a failed
// write marks the test as failed but the caller runs on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// Gives a marker text instead of an empty array on failure, so that a broken stream cannot pass
// for a valid stream of empty content.
QByteArray inflateAll(const QByteArray &data)
{
    // The result is limited to 1048576 bytes; anything longer makes uncompress fail and yields the
    // marker. The largest text inflated here is textContent with 200 lines of 44 bytes, 8800 in
    // all.
    QByteArray out(1 << 20, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                   reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size())) != Z_OK)
        return "<inflate failed>";
    out.resize(qsizetype(size));
    return out;
}

QByteArray deflateAll(const QByteArray &data)
{
    // compressBound gives the worst-case size for this input, so compress2 has room even for data
    // that grows; size then comes back as the real length and the array is cut to it.
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), '\0');
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

// The cast keeps the 32 bits of zlib's unsigned CRC but may turn the value negative, which matches
// the signed fields read by intAt.
qint32 crcOf(const QByteArray &data)
{
    return qint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Reads four bytes at any alignment. There is no range check: the caller must make sure that
// offset + 4 lies within data.
qint32 intAt(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

// Highly repetitive on purpose: the lines differ only in one digit, so deflate makes it much
// smaller and the entry ends up compressed rather than stored.
QByteArray textContent()
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "12345678|A|114|some repeated filing line " + QByteArray::number(i % 7) + "\r\n";
    return text;
}

// The fixed seed makes each run and each call start the same sequence, so a failure can be
// repeated. Evenly spread bytes give deflate nothing to gain, which forces the stored case.
QByteArray randomBytes(int size)
{
    QByteArray data(size, '\0');
    QRandomGenerator rng(42);
    for (char &c : data)
        c = char(rng.bounded(256));
    return data;
}

// An archive assembled by hand: bodies as given, the table compressed or raw, a trailer
// whose CRC matches (unless told otherwise).
QByteArray buildArchive(const std::vector<std::pair<TZLBFileRec, QByteArray>> &entries,
                        bool compressTable = true, std::optional<qint32> fileCount = std::nullopt,
                        std::optional<qint32> archiveSize = std::nullopt)
{
    // Entries are taken as given: start is not worked out here, so the caller must set it to the
    // total length of the bodies before it.
    QByteArray out;
    QByteArray table;
    for (const auto &[rec, body] : entries) {
        out += body;
        table += rec.Pack();
    }
    TZLBArchiveRec trailer;
    // Has to be read before the table is appended, because it is the length of the bodies alone
    // and so also the offset of the table.
    trailer.ArchiveSize = archiveSize.value_or(qint32(out.size()));
    const QByteArray stored = compressTable ? deflateAll(table) : table;
    out += stored;
    // A raw table is marked by a RegistrySize of 0 together with a cleared CompressedRegistry; its
    // length then follows from FileCount times 532.
    trailer.RegistrySize = compressTable ? qint32(stored.size()) : 0;
    trailer.CompressedRegistry = compressTable ? 1 : 0;
    trailer.FileCount = fileCount.value_or(qint32(entries.size()));
    trailer.Version = 1;
    // Covers bodies and table but not the trailer. A wrong fileCount or archiveSize therefore
    // leaves the CRC valid, and the archive is turned down for the count or offset itself.
    trailer.CRC = crcOf(out);
    return out + trailer.Pack();
}

// Describes a consistent uncompressed entry: both sizes equal the body and the CRC fits. Tests
// spoil one field of the result to get exactly one kind of damage.
TZLBFileRec storedEntry(const QByteArray &name, const QByteArray &body, qint32 start,
                        const QByteArray &path = {})
{
    TZLBFileRec rec;
    rec.name = name;
    rec.path = path;
    rec.osize = qint32(body.size());
    rec.csize = qint32(body.size());
    rec.start = start;
    rec.CRC = crcOf(body);
    rec.Status = fsStored;
    return rec;
}

// Lists hidden files too, so a leftover temporary file with a leading dot shows up. Folders are
// not listed, and a root that does not exist gives an empty list.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to make two snapshots comparable.
    files.sort();
    return files;
}

// GoogleTest builds a new fixture for each test, so every test gets its own empty folder, which
// QTemporaryDir removes at the end.
class ZLIBArchiveTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    // A one-entry archive of content made by the component; returns its bytes.
    QByteArray archiveOf(const QString &name, const QByteArray &content,
                         TFileCompressionLevel level = fcDefault)
    {
        const QString source = path(name);
        writeFile(source, content);
        TZLBArchive zlb;
        zlb.CompressionLevel = level;
        // CreateArchive raises on a file that exists, so an archive from an earlier call in the
        // same test has to go first.
        QFile::remove(path(QStringLiteral("one.arc")));
        zlb.CreateArchive(path(QStringLiteral("one.arc")));
        zlb.AddFile(source);
        zlb.CloseArchive();
        return readWholeFile(path(QStringLiteral("one.arc")));
    }

    QTemporaryDir dir;
};

} // namespace

// Pins the format byte by byte, reading from the end: the trailer gives the table offset, the
// table gives the entry.
TEST_F(ZLIBArchiveTest, OneTextFileGivesBodyTableAndTrailer)
{
    const QByteArray content = textContent();
    const QByteArray arc = archiveOf(QStringLiteral("12345678.K01"), content);
    // Makes sure the trailer and something before it are there before fixed offsets are read.
    ASSERT_GT(arc.size(), 36 + 8);

    const QByteArray trailer = arc.right(36);
    const qint32 archiveSize = intAt(trailer, 16);
    // The CRC stands first in the trailer and covers everything before the trailer.
    EXPECT_EQ(intAt(trailer, 0), crcOf(arc.left(arc.size() - 36)));
    EXPECT_EQ(intAt(trailer, 4), 1);                              // FileCount
    EXPECT_EQ(intAt(trailer, 8), 1);                              // Version
    // The table fills the gap between bodies and trailer, so its size is the file size less 36
    // less the bodies.
    EXPECT_EQ(intAt(trailer, 12), arc.size() - 36 - archiveSize); // RegistrySize
    EXPECT_EQ(trailer.at(20), 1);                                 // CompressedRegistry
    EXPECT_EQ(trailer.mid(21), QByteArray(15, '\0'));

    // The body is one zlib stream (window 15) at offset 0.
    const QByteArray body = arc.left(archiveSize);
    // The first byte of a zlib header: 8 in the low half is the deflate method, 7 in the high half
    // the 32 KB window. A raw deflate stream or a smaller window would not start like this.
    EXPECT_EQ(static_cast<unsigned char>(body.at(0)), 0x78);
    EXPECT_EQ(inflateAll(body), content);

    const QByteArray table = inflateAll(arc.mid(archiveSize, arc.size() - 36 - archiveSize));
    ASSERT_EQ(table.size(), 532);
    // The name is a length byte followed by 255 bytes padded with zeros: 12 for "12345678.K01",
    // then bytes 1 to 12, then 243 zeros up to offset 256, where the path field begins in the same
    // form.
    EXPECT_EQ(table.at(0), 12);
    EXPECT_EQ(table.mid(1, 12), QByteArray("12345678.K01"));
    EXPECT_EQ(table.mid(13, 243), QByteArray(243, '\0'));
    EXPECT_EQ(table.mid(256, 256), QByteArray(256, '\0')); // no path without SavePaths
    EXPECT_EQ(intAt(table, 512), content.size());          // osize
    EXPECT_EQ(intAt(table, 516), archiveSize);             // csize
    EXPECT_EQ(intAt(table, 520), 0);                       // start
    EXPECT_EQ(intAt(table, 524), crcOf(content));
    EXPECT_EQ(table.at(528), 0); // fsCompressed
    EXPECT_EQ(table.at(529), 2); // fcDefault, as its ordinal
    EXPECT_EQ(table.mid(530), QByteArray(2, '\0'));
}

// One row of the table below: content and requested level go in, status and levelByte are what the
// record must hold. The two can differ from the request, as stored content is recorded with
// fcNone.
struct BodyCase
{
    const char *label;
    QByteArray content;
    TFileCompressionLevel level;
    int status;
    int levelByte;
};

class ZLIBArchiveBodies : public ZLIBArchiveTest, public ::testing::WithParamInterface<BodyCase>
{
};

// Checks both ways a body can be kept. A stored entry has equal sizes and its bytes appear
// unchanged; a compressed one must be strictly smaller than its content and inflate back to it.
TEST_P(ZLIBArchiveBodies, StoredWhenDeflateDoesNotShrink)
{
    const BodyCase &c = GetParam();
    const QByteArray arc = archiveOf(QStringLiteral("f.txt"), c.content, c.level);
    // With a single entry the bodies area is exactly that entry's body, so ArchiveSize also serves
    // as its length.
    const qint32 archiveSize = intAt(arc.right(36), 16);
    const QByteArray table = inflateAll(arc.mid(archiveSize, arc.size() - 36 - archiveSize));
    ASSERT_EQ(table.size(), 532);
    EXPECT_EQ(table.at(528), c.status);
    EXPECT_EQ(table.at(529), c.levelByte);
    EXPECT_EQ(intAt(table, 512), c.content.size());
    if (c.status == fsStored) {
        EXPECT_EQ(intAt(table, 516), c.content.size());
        EXPECT_EQ(arc.left(archiveSize), c.content);
    } else {
        EXPECT_LT(intAt(table, 516), c.content.size());
        EXPECT_EQ(inflateAll(arc.left(archiveSize)), c.content);
    }
}

// Empty content is stored because even an empty zlib stream takes some bytes, and random bytes
// because deflate only adds overhead. The last row shows that fcNone stores even text that would
// shrink. Labels become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ZLIBArchiveBodies,
    ::testing::Values(BodyCase{"empty", QByteArray(), fcDefault, fsStored, fcNone},
                      BodyCase{"random", randomBytes(3000), fcDefault, fsStored, fcNone},
                      BodyCase{"text_fastest", textContent(), fcFastest, fsCompressed, fcFastest},
                      BodyCase{"text_maximum", textContent(), fcMaximum, fsCompressed, fcMaximum},
                      BodyCase{"text_level_none", textContent(), fcNone, fsStored, fcNone}),
    [](const auto &info) { return std::string(info.param.label); });

// The file comes into being with the first successful add, not with CreateArchive. After closing,
// even a query such as FileCount raises.
TEST_F(ZLIBArchiveTest, CreateThenCloseLeavesNoFile)
{
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("a.arc")));
    EXPECT_EQ(zlb.FileCount(), 0);
    zlb.CloseArchive();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.arc"))));
    EXPECT_EQ(RaisedMessage([&] { zlb.FileCount(); }), QStringLiteral("No archive is currently open"));
}

// An existing file must not be taken over: a later add would replace it.
TEST_F(ZLIBArchiveTest, CreateOnExistingFileRaisesAndLeavesItAlone)
{
    writeFile(path(QStringLiteral("a.arc")), "precious");
    writeFile(path(QStringLiteral("f.txt")), "x");
    TZLBArchive zlb;
    EXPECT_EQ(RaisedMessage([&] { zlb.CreateArchive(path(QStringLiteral("a.arc"))); }),
              QStringLiteral("File already exists"));
    // The failed create must not leave the object half open, or this add would write over the file
    // that was there.
    EXPECT_EQ(RaisedMessage([&] { zlb.AddFile(path(QStringLiteral("f.txt"))); }),
              QStringLiteral("No archive is currently open"));
    EXPECT_EQ(readWholeFile(path(QStringLiteral("a.arc"))), QByteArray("precious"));
}

// The name field holds at most 255 bytes, counted after encoding, so the cut depends on bytes and
// not on characters.
TEST_F(ZLIBArchiveTest, LongNamesAreCutWithoutSplittingACharacter)
{
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("n.arc")));
    QBuffer data;
    data.setData("abc");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    zlb.AddStream(QString(300, QLatin1Char('n')), &data);
    // 200 CP950 characters of two bytes: 127 fit into 255 bytes.
    zlb.AddStream(QString(200, QChar(0x7A05)), &data);
    ASSERT_EQ(zlb.FileCount(), 2);
    EXPECT_EQ(zlb.GetFileItem(0).name, QByteArray(255, 'n'));
    // 200 characters need 400 bytes. Cutting at 255 would keep the first half of character 128, so
    // the cut falls back to 127 * 2 = 254.
    EXPECT_EQ(zlb.GetFileItem(1).name.size(), 254);
    EXPECT_EQ(zlb.GetFileItem(1).Name(), QString(127, QChar(0x7A05)));
    EXPECT_EQ(RaisedMessage([&] { zlb.GetFileItem(2); }), QStringLiteral("Index out of bounds"));
}

// An add appends the new body where the old table began and writes a new table and trailer after
// it; earlier bodies keep their offsets.
TEST_F(ZLIBArchiveTest, SecondAddKeepsFirstBodyInPlace)
{
    writeFile(path(QStringLiteral("a.txt")), textContent());
    writeFile(path(QStringLiteral("b.bin")), randomBytes(500));
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("t.arc")));
    zlb.AddFile(path(QStringLiteral("a.txt")));
    const QByteArray first = readWholeFile(path(QStringLiteral("t.arc")));
    const qint32 firstBodies = intAt(first.right(36), 16);
    zlb.AddFile(path(QStringLiteral("b.bin")));
    const QByteArray second = readWholeFile(path(QStringLiteral("t.arc")));
    EXPECT_EQ(second.left(firstBodies), first.left(firstBodies));
    ASSERT_EQ(zlb.FileCount(), 2);
    EXPECT_EQ(zlb.GetFileItem(1).start, firstBodies);
    // The 500 random bytes do not shrink and are stored as they are, so the bodies grow by exactly
    // 500.
    EXPECT_EQ(intAt(second.right(36), 16), firstBodies + 500);
    // Names are compared without regard to case: A.TXT clashes with a.txt. A duplicate raises
    // here, whereas AddFiles logs it and goes on.
    EXPECT_EQ(RaisedMessage([&] { zlb.AddFile(path(QStringLiteral("A.TXT"))); }),
              QStringLiteral("File already exists"));
}

// Takes three kinds of body, compressed, stored and empty, through a second object that knows only
// what is on disk.
TEST_F(ZLIBArchiveTest, RoundTripThroughTheReader)
{
    const QByteArray text = textContent();
    // 70000 does not fit into 16 bits, so sizes and offsets have to be kept at full width.
    const QByteArray binary = randomBytes(70000);
    writeFile(path(QStringLiteral("a.txt")), text);
    writeFile(path(QStringLiteral("empty.dat")), QByteArray());
    QBuffer stream;
    stream.setData(binary);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    {
        TZLBArchive zlb;
        zlb.CreateArchive(path(QStringLiteral("r.arc")));
        zlb.AddFile(path(QStringLiteral("a.txt")));
        zlb.AddStream(QStringLiteral("b.bin"), &stream);
        zlb.AddFile(path(QStringLiteral("empty.dat")));
        // The writer goes out of scope without CloseArchive; the file must be complete after each
        // add for the reader to open it.
        EXPECT_TRUE(zlb.LastError().isEmpty()) << zlb.LastError().toStdString();
    }

    TZLBArchive reader;
    reader.CheckCRC = true;
    QStringList extracted;
    reader.OnFileExtracted = [&](const QString &name) { extracted << name; };
    ASSERT_TRUE(reader.OpenArchive(path(QStringLiteral("r.arc"))));
    ASSERT_EQ(reader.FileCount(), 3);
    // No paths were saved in this archive, so the folder part is ignored and only the name counts,
    // in any case.
    EXPECT_EQ(reader.FileInArchive(QStringLiteral("/elsewhere/B.BIN")), 1);
    EXPECT_EQ(reader.FileInArchive(QStringLiteral("c.bin")), -1);

    const QString out = path(QStringLiteral("out"));
    // The folder out does not exist yet: ExtractAll makes it, unlike the single-file extraction
    // further down.
    reader.ExtractAll(out);
    EXPECT_EQ(readWholeFile(out + QStringLiteral("/a.txt")), text);
    EXPECT_EQ(readWholeFile(out + QStringLiteral("/b.bin")), binary);
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/empty.dat")));
    EXPECT_EQ(extracted.size(), 3);

    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    reader.ExtractStreamByName(&target, QStringLiteral("A.Txt"));
    EXPECT_EQ(target.data(), text);
    EXPECT_EQ(RaisedMessage([&] { reader.ExtractStreamByName(&target, QStringLiteral("zzz")); }),
              QStringLiteral("File not found in archive"));

    // Without ExtractWithPath the destination is not made.
    EXPECT_EQ(RaisedMessage([&] { reader.ExtractFileByIndex(path(QStringLiteral("one")), 1); }),
              QStringLiteral("Unable to open file (") + path(QStringLiteral("one/b.bin")) + QLatin1Char(')'));
    QDir().mkpath(path(QStringLiteral("one")));
    reader.ExtractFileByIndex(path(QStringLiteral("one")), 1);
    EXPECT_EQ(readWholeFile(path(QStringLiteral("one/b.bin"))), binary);
}

// Replaces and removes entries in one archive, then reads the rest back with CRC checks, which
// would show a body whose start no longer fits.
TEST_F(ZLIBArchiveTest, UpdateAndDeleteKeepTheOtherBodies)
{
    writeFile(path(QStringLiteral("a.txt")), textContent());
    writeFile(path(QStringLiteral("b.txt")), "bee");
    writeFile(path(QStringLiteral("c.txt")), randomBytes(1000));
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("u.arc")));
    QStringList files{path(QStringLiteral("a.txt")), path(QStringLiteral("b.txt")),
                      path(QStringLiteral("c.txt"))};
    zlb.AddFiles(files);
    // The list is taken by reference and emptied as its items are handled; DeleteFiles does the
    // same below.
    EXPECT_TRUE(files.isEmpty());
    ASSERT_EQ(zlb.FileCount(), 3);

    QBuffer replacement;
    replacement.setData(QByteArray(5000, 'z'));
    ASSERT_TRUE(replacement.open(QIODevice::ReadOnly));
    // The body grows from 3 bytes to 5000 bytes of content, so whatever follows it in the archive
    // has to move.
    zlb.UpdateStream(QStringLiteral("b.txt"), &replacement);
    writeFile(path(QStringLiteral("c.txt")), "new c");
    zlb.UpdateFile(path(QStringLiteral("c.txt")), 2);
    // Index 1 is b.txt. The index must agree with the name of the file given, otherwise the wrong
    // entry would be replaced.
    EXPECT_EQ(RaisedMessage([&] { zlb.UpdateFile(path(QStringLiteral("c.txt")), 1); }),
              QStringLiteral("File not found in archive"));

    QStringList gone{path(QStringLiteral("a.txt"))};
    zlb.DeleteFiles(gone);
    EXPECT_TRUE(gone.isEmpty());
    ASSERT_EQ(zlb.FileCount(), 2);
    // With a.txt gone, b.txt becomes entry 0 and its body moves to the front, so start has to be
    // rewritten as well.
    EXPECT_EQ(zlb.GetFileItem(0).start, 0);

    zlb.CheckCRC = true;
    QBuffer b;
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    zlb.ExtractStreamByIndex(&b, 0);
    EXPECT_EQ(b.data(), QByteArray(5000, 'z'));
    QBuffer c;
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    zlb.ExtractStreamByName(&c, QStringLiteral("c.txt"));
    EXPECT_EQ(c.data(), QByteArray("new c"));
}

// AddFiles goes on after an item that cannot be added: each problem is passed to OnErrorLogged,
// and the list is still used up.
TEST_F(ZLIBArchiveTest, FoldersExpandAndDuplicatesAreLeftOut)
{
    QDir().mkpath(path(QStringLiteral("src/sub")));
    writeFile(path(QStringLiteral("src/one.txt")), "1");
    writeFile(path(QStringLiteral("src/sub/two.txt")), "2");
    QDir().mkpath(path(QStringLiteral("dup")));
    writeFile(path(QStringLiteral("dup/one.txt")), "again");
    TZLBArchive zlb;
    zlb.RecursePaths = true;
    QStringList logged;
    zlb.OnErrorLogged = [&](const QString &msg) { logged << msg; };
    zlb.CreateArchive(path(QStringLiteral("f.arc")));
    QStringList list{path(QStringLiteral("src")), path(QStringLiteral("dup/one.txt")),
                     path(QStringLiteral("missing.txt"))};
    zlb.AddFiles(list);
    // The folder's files come after the other items; the second one.txt is left out.
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(zlb.FileCount(), 2);
    EXPECT_EQ(zlb.GetFileItem(0).Name(), QStringLiteral("one.txt"));
    // Five bytes is "again" from dup/one.txt; the one from src would have a size of 1. This proves
    // which of the two was taken.
    EXPECT_EQ(zlb.GetFileItem(0).osize, 5);
    EXPECT_EQ(zlb.GetFileItem(1).Name(), QStringLiteral("two.txt"));
    // The order of messages follows the order of work: missing.txt is met among the plain items,
    // before the files of src are tried.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged.at(0), QStringLiteral("Unable to open file (") + path(QStringLiteral("missing.txt")) +
                                QLatin1Char(')'));
    EXPECT_EQ(logged.at(1),
              path(QStringLiteral("src/one.txt")) + QStringLiteral(" already exists in the archive"));
}

// With SavePaths the folder is stored in backslash form with a closing separator, and becomes part
// of what identifies an entry.
TEST_F(ZLIBArchiveTest, SavedPathsComeBackBelowTheDestination)
{
    QDir().mkpath(path(QStringLiteral("src/deep")));
    writeFile(path(QStringLiteral("src/deep/x.txt")), "deep x");
    TZLBArchive zlb;
    zlb.SavePaths = true;
    zlb.CreateArchive(path(QStringLiteral("p.arc")));
    zlb.AddFile(path(QStringLiteral("src/deep/x.txt")));
    ASSERT_EQ(zlb.FileCount(), 1);
    QString folder = path(QStringLiteral("src/deep/"));
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_EQ(zlb.GetFileItem(0).Path(), folder);
    EXPECT_EQ(zlb.FileInArchive(path(QStringLiteral("src/deep/X.TXT"))), 0);
    // The name x.txt is in the archive, but under src/deep, so a different folder gives no match.
    EXPECT_EQ(zlb.FileInArchive(path(QStringLiteral("src/x.txt"))), -1);

    zlb.ExtractWithPath = true;
    const QString out = path(QStringLiteral("out"));
    zlb.ExtractAll(out);
    // The saved path is absolute, yet it is hung below the destination: an entry from /t/src/deep/
    // lands in out/t/src/deep/.
    EXPECT_EQ(readWholeFile(out + path(QStringLiteral("src/deep/x.txt"))), QByteArray("deep x"));
}

TEST_F(ZLIBArchiveTest, AFailedAddLeavesTheArchiveAsItWas)
{
    // A temporary folder of its own, so that the check below sees only this test's files.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix, and the folder has to exist before it is
    // used. The fixture's own folder was made earlier and is not affected.
    QDir().mkpath(path(QStringLiteral("tmp")));
    qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("tmp"))));
    writeFile(path(QStringLiteral("a.txt")), "a");
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("f.arc")));
    // A source that cannot be opened does not raise here; the reason is left in LastError, and as
    // this is the first add no archive file appears.
    zlb.AddFile(path(QStringLiteral("missing.txt")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("f.arc"))));
    EXPECT_EQ(zlb.LastError(), QStringLiteral("Unable to open file (") + path(QStringLiteral("missing.txt")) +
                                   QLatin1Char(')'));
    zlb.AddFile(path(QStringLiteral("a.txt")));
    const QByteArray before = readWholeFile(path(QStringLiteral("f.arc")));
    zlb.AddFile(path(QStringLiteral("missing.txt")));
    EXPECT_EQ(readWholeFile(path(QStringLiteral("f.arc"))), before);
    EXPECT_EQ(zlb.FileCount(), 1);
    // Neither failed add nor the good one between them may leave a working file behind.
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
    // An empty value stands for a variable that was not set, so it is removed rather than set to
    // an empty text.
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

// The archive was built in the shared temporary folder and moved without a flush to disk: a
// failure at any step of putting it in place now leaves it as it was, with no temporary file
// beside it, and says why.
TEST_F(ZLIBArchiveTest, AFailedSaveLeavesTheArchiveAsItWasAndSaysWhy)
{
    writeFile(path(QStringLiteral("a.txt")), "a");
    writeFile(path(QStringLiteral("b.txt")), "b");
    TZLBArchive zlb;
    zlb.CreateArchive(path(QStringLiteral("f.arc")));
    zlb.AddFile(path(QStringLiteral("a.txt")));
    const QByteArray before = readWholeFile(path(QStringLiteral("f.arc")));
    // Taken after the good add, as the exact set of files that must remain after each failure.
    const QStringList files = filesBelow(dir.path());
    // Pairs each step with the word its message must carry; Flush is reported as "fsync".
    const std::pair<plat::SafeWriteStep, const char *> steps[] = {{plat::SafeWriteStep::Write, "write"},
                                                                  {plat::SafeWriteStep::Flush, "fsync"},
                                                                  {plat::SafeWriteStep::Close, "close"},
                                                                  {plat::SafeWriteStep::Rename, "rename"}};
    for (const auto &[step, what] : steps) {
        SCOPED_TRACE(what);
        // Lives for one pass of the loop, so that the next pass fails at its own step only.
        const SafeWriteFaultScope fault(step);
        zlb.AddFile(path(QStringLiteral("b.txt")));
        EXPECT_EQ(zlb.LastError(), QStringLiteral("無法寫入檔案 ") + path(QStringLiteral("f.arc")) +
                                       QStringLiteral(" (") + QString::fromLatin1(what) +
                                       QStringLiteral(": ") + systemErrorText(ENOSPC) + QStringLiteral(")"));
        EXPECT_EQ(readWholeFile(path(QStringLiteral("f.arc"))), before);
        EXPECT_EQ(filesBelow(dir.path()), files);
        // The entry list in memory must go back as well. If b.txt stayed in it, the next pass
        // would be refused as a duplicate instead of reaching its step.
        EXPECT_EQ(zlb.FileCount(), 1);
    }
    {
        // A failure to create the temporary file raises, while the four later steps report through
        // LastError.
        const SafeWriteFaultScope fault(plat::SafeWriteStep::Create);
        EXPECT_EQ(RaisedMessage([&] { zlb.AddFile(path(QStringLiteral("b.txt"))); }),
                  QStringLiteral("Unable to create temporary file (") + path(QStringLiteral("f.arc")) +
                      QStringLiteral(")"));
    }
    // An extracted file is put in place only when whole.
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    // Older content at the target shows whether a failed extraction touched it. Rename is the last
    // step, so by then the new content has been written elsewhere and must be cleared away.
    writeFile(path(QStringLiteral("out/a.txt")), "older");
    const SafeWriteFaultScope fault(plat::SafeWriteStep::Rename);
    EXPECT_EQ(
        RaisedMessage([&] { zlb.ExtractFileByName(path(QStringLiteral("out")), QStringLiteral("a.txt")); }),
        QStringLiteral("Unable to write file (") + path(QStringLiteral("out/a.txt")) + QStringLiteral(")"));
    EXPECT_EQ(filesBelow(path(QStringLiteral("out"))), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(readWholeFile(path(QStringLiteral("out/a.txt"))), QByteArray("older"));
}

// Covers damage in each area that the CRC protects, and in the CRC itself, then files cut short.
TEST_F(ZLIBArchiveTest, AnyChangedByteIsCorruption)
{
    const QByteArray arc = archiveOf(QStringLiteral("a.txt"), textContent());
    const qint32 archiveSize = intAt(arc.right(36), 16);
    // In order: the first byte and the middle of the body, a byte inside the table, then the first
    // and the last byte of the CRC field.
    const std::vector<qsizetype> offsets{0, archiveSize / 2, archiveSize + 2, arc.size() - 36,
                                         arc.size() - 33};
    for (const qsizetype offset : offsets) {
        QByteArray bad = arc;
        // Flipping one bit changes the byte whatever its value, where writing a constant might
        // leave it as it was.
        bad[offset] = char(bad.at(offset) ^ 0x01);
        writeFile(path(QStringLiteral("bad.arc")), bad);
        TZLBArchive zlb;
        EXPECT_EQ(RaisedMessage([&] { zlb.OpenArchive(path(QStringLiteral("bad.arc"))); }),
                  QStringLiteral("The archive file appears to be corrupted"))
            << "offset " << offset;
        // A failed open leaves no archive name behind, so the object does not count as open.
        EXPECT_TRUE(zlb.ArchiveName().isEmpty());
    }
    // 0 and 10 bytes are too short for a 36-byte trailer. With one byte missing a trailer can
    // still be read, but it starts one byte too early and its fields make no sense.
    for (const qsizetype keep : {qsizetype(0), qsizetype(10), arc.size() - 1}) {
        writeFile(path(QStringLiteral("short.arc")), arc.left(keep));
        TZLBArchive zlb;
        EXPECT_EQ(RaisedMessage([&] { zlb.OpenArchive(path(QStringLiteral("short.arc"))); }),
                  QStringLiteral("The archive file appears to be corrupted"))
            << "kept " << keep;
    }
    TZLBArchive zlb;
    EXPECT_EQ(RaisedMessage([&] { zlb.OpenArchive(path(QStringLiteral("none.arc"))); }),
              QStringLiteral("Archive file not found"));
    // An empty name is answered with false and not with an exception.
    EXPECT_FALSE(zlb.OpenArchive(QString()));
}

// Counts, offsets and sizes come from the file: each is checked before it is used.
TEST_F(ZLIBArchiveTest, DamagedTablesAreRefusedBeforeUse)
{
    const QByteArray body = "body bytes";
    struct Case
    {
        const char *label;
        QByteArray archive;
    };
    // Start 4 plus 10 bytes ends at 14, past the 10 bytes of bodies. That is still inside the
    // file, so the limit has to be ArchiveSize and not the file size.
    TZLBFileRec beyond = storedEntry("a.txt", body, 4);
    TZLBFileRec negative = storedEntry("a.txt", body, 0);
    // Both sizes are made equal so that comparing them finds nothing wrong; only a check of the
    // sign catches this entry.
    negative.osize = -5;
    negative.csize = -5;
    TZLBFileRec oddStatus = storedEntry("a.txt", body, 0);
    oddStatus.Status = TFileStatus(7);
    TZLBFileRec storedSizes = storedEntry("a.txt", body, 0);
    // A stored body must have equal sizes; here 1000 is claimed for 10 bytes.
    storedSizes.osize = 1000;
    // A count of 5000000 would mean 2660000000 bytes of table, more than a signed 32-bit size can
    // hold. A raw table with a count of 2 needs 1064 bytes where only 532 are there. All rows have
    // a matching CRC, hence the file-list message instead of the one for a corrupted archive.
    const std::vector<Case> cases{
        {"huge_count", buildArchive({{storedEntry("a.txt", body, 0), body}}, true, 5000000)},
        {"count_beyond_raw_table", buildArchive({{storedEntry("a.txt", body, 0), body}}, false, 2)},
        {"negative_count", buildArchive({{storedEntry("a.txt", body, 0), body}}, true, -1)},
        {"table_offset_beyond_file",
         buildArchive({{storedEntry("a.txt", body, 0), body}}, true, std::nullopt, 100000)},
        {"body_beyond_bodies", buildArchive({{beyond, body}})},
        {"negative_sizes", buildArchive({{negative, body}})},
        {"unknown_status", buildArchive({{oddStatus, body}})},
        {"stored_size_mismatch", buildArchive({{storedSizes, body}})},
    };
    for (const Case &c : cases) {
        writeFile(path(QStringLiteral("d.arc")), c.archive);
        TZLBArchive zlb;
        EXPECT_EQ(RaisedMessage([&] { zlb.OpenArchive(path(QStringLiteral("d.arc"))); }),
                  QStringLiteral("Unable to read archive file list"))
            << c.label;
        EXPECT_TRUE(zlb.ArchiveName().isEmpty()) << c.label;
    }
}

// Here the table is consistent and the archive opens; the damage shows only when a body is read.
TEST_F(ZLIBArchiveTest, DamagedBodiesAreRefusedWithoutWritingATarget)
{
    const QByteArray content = textContent();
    const QByteArray packed = deflateAll(content);
    TZLBFileRec truncated;
    truncated.name = "t.txt";
    truncated.osize = qint32(content.size());
    // The size matches the half stream that is really stored, so the range check passes and
    // inflating is what fails, for want of the rest of the data.
    truncated.csize = qint32(packed.size() / 2);
    truncated.CRC = crcOf(content);
    truncated.Status = fsCompressed;
    // The second body follows straight after the half stream, so its start is that length.
    TZLBFileRec wrongCrc = storedEntry("w.txt", "hello", qint32(packed.size() / 2));
    wrongCrc.CRC = 12345;
    writeFile(path(QStringLiteral("b.arc")),
              buildArchive({{truncated, packed.left(packed.size() / 2)}, {wrongCrc, "hello"}}));

    TZLBArchive zlb;
    ASSERT_TRUE(zlb.OpenArchive(path(QStringLiteral("b.arc"))));
    QBuffer sink;
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    EXPECT_EQ(RaisedMessage([&] { zlb.ExtractStreamByIndex(&sink, 0); }),
              QStringLiteral("File (0) is corrupt"));
    zlb.CheckCRC = true;
    // The body itself is intact and has the right length; only comparing it with the recorded CRC
    // reveals the mismatch.
    EXPECT_EQ(RaisedMessage([&] { zlb.ExtractStreamByIndex(&sink, 1); }),
              QStringLiteral("File (1) failed CRC check"));
    const QString out = path(QStringLiteral("out"));
    // The same mismatch is worded differently when extracting to a file.
    EXPECT_EQ(RaisedMessage([&] { zlb.ExtractFileByName(out, QStringLiteral("w.txt")); }),
              QStringLiteral("File (1) is corrupt"));
    EXPECT_EQ(RaisedMessage([&] { zlb.ExtractAll(out); }), QStringLiteral("File (0) is corrupt"));
    // Stays empty whether or not the destination folder was made, since only files are listed.
    EXPECT_TRUE(filesBelow(out).isEmpty()) << filesBelow(out).join(QLatin1Char(' ')).toStdString();
}

// The name and path of one entry as they stand in the archive, where they can hold anything.
struct HostileCase
{
    const char *label;
    QByteArray name;
    QByteArray path;
};

class ZLIBArchiveHostile : public ZLIBArchiveTest, public ::testing::WithParamInterface<HostileCase>
{
};

// A name from the archive never leads out of the destination, and a hostile entry stops
// the extraction before anything is written, even the harmless entry before it.
TEST_P(ZLIBArchiveHostile, NothingIsWrittenOutsideOrAtAll)
{
    const HostileCase &c = GetParam();
    const QByteArray good = "fine";
    const QByteArray evil = "evil";
    // The second body starts at 4, the length of "fine". Both entries are otherwise valid, so the
    // name or path is the only reason to refuse.
    writeFile(path(QStringLiteral("h.arc")), buildArchive({{storedEntry("good.txt", good, 0), good},
                                                           {storedEntry(c.name, evil, 4, c.path), evil}}));
    // Deep enough that climbing two levels stays within the fixture's folder: "../../evil.txt"
    // from a/b/dest would land in a/evil.txt, where the listing at the end would find it.
    const QString dest = path(QStringLiteral("a/b/dest"));
    QDir().mkpath(dest);
    // The stored path is judged even when it is not used: the cases with a bad path must also fail
    // with ExtractWithPath off.
    for (const bool withPath : {true, false}) {
        TZLBArchive zlb;
        zlb.ExtractWithPath = withPath;
        ASSERT_TRUE(zlb.OpenArchive(path(QStringLiteral("h.arc"))));
        EXPECT_EQ(RaisedMessage([&] { zlb.ExtractAll(dest); }), QStringLiteral("File (1) has an unsafe name"))
            << c.label;
        EXPECT_EQ(RaisedMessage([&] { zlb.ExtractFileByIndex(dest, 1); }),
                  QStringLiteral("File (1) has an unsafe name"))
            << c.label;
    }
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("h.arc")}) << c.label;
}

// A backslash counts as a separator on every platform, so the same climb is tried in both
// spellings. "x/../../../" goes down first and then climbs past the destination, so looking only
// at the start of a path would not find it.
INSTANTIATE_TEST_SUITE_P(Names, ZLIBArchiveHostile,
                         ::testing::Values(HostileCase{"parent_name", "..", ""},
                                           HostileCase{"climbing_name", "../../evil.txt", ""},
                                           HostileCase{"backslash_name", "..\\..\\evil.txt", ""},
                                           HostileCase{"absolute_name", "/tmp/evil.txt", ""},
                                           HostileCase{"empty_name", "", ""},
                                           HostileCase{"climbing_path", "evil.txt", "..\\..\\"},
                                           HostileCase{"climbing_path_slashes", "evil.txt", "x/../../../"},
                                           HostileCase{"drive_path", "evil.txt", "C:\\Windows\\"}),
                         [](const auto &info) { return std::string(info.param.label); });

// The path "link\sub\" has no climbing part and looks harmless as text; it leads out only because
// link points to another folder. The check therefore has to look at what is on disk.
TEST_F(ZLIBArchiveTest, ALinkInTheDestinationDoesNotLeadOut)
{
    const QString outside = path(QStringLiteral("outside"));
    const QString dest = path(QStringLiteral("dest"));
    QDir().mkpath(outside);
    QDir().mkpath(dest);
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/link")));
    const QByteArray evil = "evil";
    writeFile(path(QStringLiteral("l.arc")),
              buildArchive({{storedEntry("x.txt", evil, 0, "link\\sub\\"), evil}}));
    TZLBArchive zlb;
    zlb.ExtractWithPath = true;
    ASSERT_TRUE(zlb.OpenArchive(path(QStringLiteral("l.arc"))));
    EXPECT_EQ(RaisedMessage([&] { zlb.ExtractAll(dest); }), QStringLiteral("File (0) has an unsafe name"));
    // Counts folders as well as files, so creating sub behind the link would already fail the
    // test.
    EXPECT_TRUE(QDir(outside).isEmpty());
}
