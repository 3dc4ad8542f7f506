// The records data module's file operations and its tax-office table.
#include "DmPageFiles.h"
#include "AESEncrypt.h"
#include "DataParsing.h"
#include "DmPage.h"
#include "Encrypts.h"
#include "Exceptions.h"
#include "ProtectionSettings.h"
#include "TAXVar.h"
#include "TempTree.h"
#include "TestConditions.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Makes the folders on the way and replaces a file that exists. A failure is recorded but does not
// end the test, and the path comes back so that a call can stand where a path is needed. The data
// is complete on disk when the function returns, as the local QFile closes itself.
QString Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Hidden and system entries are included, so a leftover work file or a dangling link cannot escape
// the comparisons made with this list.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const QByteArray PlainK01 = QString::fromUtf8("12345675|A00|0000|範例股份有限公司|A|01|1|1|\r\n"
                                              "12345675|000|0000|114|1140101|1141231|\r\n")
                                .toUtf8();
// Serves as the password of the enciphered files, and the tests pass the same digits to Decrypt001
// as the right number.
const QByteArray TaxNo("123456789");

// An enciphered K01 file made by our own encoder: the "AES," container or the older
// block-chaining format.
QString EncipheredK01(const QString &path, bool container)
{
    TAESEncrypt cipher;
    // Format and password have to be set before EncryptByString, which works with the settings it
    // finds. False here gives the container that starts with "AES,".
    cipher.SetFixedCBC(!container);
    cipher.SetPW(TaxNo);
    cipher.EncryptByString(PlainK01);
    cipher.SaveToFile(path);
    return path;
}

// Points the global TempDir at another folder for the length of a block. The destructor puts the
// old value back even when a failed ASSERT leaves the test early, so later tests are not affected.
class TempDirScope
{
public:
    explicit TempDirScope(const QString &dir) : m_old(TempDir) { TempDir = dir; }
    ~TempDirScope() { TempDir = m_old; }

private:
    QString m_old;
};

// Reads a protected file back with the cipher itself, independently of the module under test. The
// opening is checked with EXPECT because ASSERT can stand only in a function that returns nothing.
QByteArray DecipherProtected(const QString &path, const QString &password)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    TEncrypt cipher;
    cipher.SetTax(TTaxType::JAF);
    cipher.SetPW(password);
    cipher.DecryptByStream(file, plain);
    return plain.data();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Decrypt001

TEST(DmPageFiles, Decrypt001ReadsBothFormatsWithTheRightNumber)
{
    QTemporaryDir dir;
    TdmAllPages dm;
    for (const bool container : {true, false}) {
        SCOPED_TRACE(container ? "AES container" : "block chaining");
        const QString source = EncipheredK01(dir.filePath(u("源檔.K01")), container);
        // Makes sure the encoder produced the format this round is meant to cover; otherwise both
        // rounds could test the same one.
        EXPECT_EQ(readWholeFile(source).startsWith("AES,"), container);
        const QString target = dir.filePath(u("work.tmp"));
        dm.Decrypt001(target, source, u("123456789"));
        EXPECT_EQ(readWholeFile(target), PlainK01);
        // Removed so that the second round cannot pass on the text the first one left.
        QFile::remove(target);
    }
}

TEST(DmPageFiles, Decrypt001WithAWrongNumberLeavesNoWorkCopy)
{
    QTemporaryDir dir;
    TdmAllPages dm;
    for (const bool container : {true, false}) {
        SCOPED_TRACE(container ? "AES container" : "block chaining");
        const QString source = EncipheredK01(dir.filePath(u("in.K01")), container);
        // The target exists and is empty before the call, as a work file reserved in advance would
        // be; after a failure it must still be empty, with no half-deciphered text in it.
        const QString target = Write(dir.filePath(u("work.tmp")), QByteArray()); // made empty beforehand
        // The number differs from the right one in its last digit alone, so the error has to come
        // from the result of the deciphering.
        EXPECT_THROW(dm.Decrypt001(target, source, u("123456780")), EStreamError);
        EXPECT_TRUE(readWholeFile(target).isEmpty());
        // A plain K01 file is no enciphered one either.
        Write(source, PlainK01);
        EXPECT_THROW(dm.Decrypt001(target, source, u("123456789")), EStreamError);
        EXPECT_TRUE(readWholeFile(target).isEmpty());
        // A source that cannot be opened is reported with the same exception type as a wrong
        // number.
        EXPECT_THROW(dm.Decrypt001(target, dir.filePath(u("missing.K01")), u("123456789")), EStreamError);
    }
}

// ---------------------------------------------------------------------------------------------
// Encrypt001

TEST(DmPageFiles, Encrypt001ReplacesTheFileWithItsProtectedForm)
{
    QTemporaryDir dir;
    const QString temp = dir.filePath(u("P/Temp"));
    QDir().mkpath(temp);
    // A file planted under the old fixed work-file name is neither used nor touched.
    Write(temp + u("/pfffikia.enc"), QByteArray("planted"));
    // Everything from here to the end of the test uses the new Temp folder, so the list of entries
    // below shows what Encrypt001 leaves there.
    const TempDirScope scope(temp);
    const QString file = Write(dir.filePath(u("data/table.csv")), QByteArray("A01,office,x\r\n"));
    // Set explicitly, so the mode does not depend on the umask. The protected file must carry the
    // same 0640 afterwards, although its content is replaced.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    TdmAllPages dm;
    dm.Encrypt001(file);
    EXPECT_EQ(DecipherProtected(file, ModuleFilePassword()), QByteArray("A01,office,x\r\n"));
    // The planted file is the sole entry, so the work file that was made here is gone again.
    EXPECT_EQ(Entries(temp), QStringList{u("pfffikia.enc")});
    EXPECT_EQ(readWholeFile(temp + u("/pfffikia.enc")), QByteArray("planted"));
    // The word struct is needed because stat also names the function called on the next line.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(DmPageFiles, Encrypt001KeepsTheFileWhenItFails)
{
    QTemporaryDir dir;
    const QString file = Write(dir.filePath(u("table.csv")), QByteArray("A01,office,x\r\n"));
    TdmAllPages dm;
    {
        // The Temp folder does not exist, so the work file cannot be made and the call has to fail
        // before it touches the table.
        const TempDirScope scope(dir.filePath(u("no/such/folder")));
        EXPECT_THROW(dm.Encrypt001(file), EStreamError);
    }
    EXPECT_EQ(readWholeFile(file), QByteArray("A01,office,x\r\n"));
    const QString temp = dir.filePath(u("Temp"));
    QDir().mkpath(temp);
    const TempDirScope scope(temp);
    // Now the Temp folder is usable and the source is missing; the failure must leave nothing in
    // Temp.
    EXPECT_THROW(dm.Encrypt001(dir.filePath(u("missing.csv"))), EStreamError);
    EXPECT_TRUE(Entries(temp).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// DeleteFolderTree

TEST(DmPageFiles, DeleteFolderTreeRemovesEverythingButWhatLinksPointAt)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(u("outside"));
    Write(outside + u("/keep.txt"), QByteArray("keep"));
    const QString tree = dir.filePath(u("tree"));
    Write(tree + u("/a.txt"), QByteArray("a"));
    Write(tree + u("/sub/deeper/b.txt"), QByteArray("b"));
    // One link leads to a folder and one to a file outside the tree. Following either would delete
    // keep.txt, so the walker has to remove the link itself.
    ASSERT_TRUE(QFile::link(outside, tree + u("/sub/to_outside")));
    ASSERT_TRUE(QFile::link(outside + u("/keep.txt"), tree + u("/file_link")));

    TdmAllPages::DeleteFolderTree(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(Entries(outside), QStringList{u("keep.txt")});
    EXPECT_EQ(readWholeFile(outside + u("/keep.txt")), QByteArray("keep"));

    // A path that is itself a link loses the link only.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(u("linked"))));
    TdmAllPages::DeleteFolderTree(dir.filePath(u("linked")));
    // isSymLink asks about the link itself, not about what it leads to, so it tells whether the
    // link is gone while its target stays.
    EXPECT_FALSE(QFileInfo(dir.filePath(u("linked"))).isSymLink());
    EXPECT_EQ(Entries(outside), QStringList{u("keep.txt")});
    // A file is no folder.
    TdmAllPages::DeleteFolderTree(outside + u("/keep.txt"));
    // A path that names a file is passed over, even though the same file inside a tree would be
    // deleted.
    EXPECT_TRUE(QFileInfo::exists(outside + u("/keep.txt")));
}

// Checked as an ordinary user: root lists and empties a folder whatever its mode.
TEST(DmPageFiles, DeleteFolderTreeOpensAndEmptiesLockedFolders)
{
    const OrdinaryUser user;
    // Without an ordinary user to run as, the modes below would prove nothing, so the test gives
    // the reason and ends here.
    if (!user.reason().empty())
        K01_SKIP_OR_FAIL_IN_CI(user.reason());
    const QString tree = user.folder() + u("/tree");
    // The block reports through the text it returns, not through assertions: "gone" is success,
    // and other text says what went wrong. The check after it first makes sure that a result came
    // back at all.
    const std::optional<QByteArray> left = user.run([&] {
        const auto put = [&](const char *name, const QByteArray &data) {
            const QString path = tree + QLatin1Char('/') + u(name);
            QFile file(path);
            return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                   file.write(data) == data.size();
        };
        // Names are relative to the tree, as in put, and a failed chmod gives false so that the
        // whole setup can be tested in one condition.
        const auto mode = [&](const char *name, mode_t m) {
            return ::chmod(QFile::encodeName(tree + QLatin1Char('/') + u(name)).constData(), m) == 0;
        };
        // Read-only files and folders, a folder without any permission and one that can be
        // written but not listed; inner modes are set before the outer ones lock them.
        if (!put("a.txt", "a") || !put("ro/c.txt", "c") || !put("ro/inner/d.txt", "d") ||
            !put("locked/e.txt", "e") || !put("blind/f.txt", "f") || !mode("a.txt", 0444) ||
            !mode("ro/c.txt", 0444) || !mode("ro/inner", 0500) || !mode("ro", 0555) || !mode("locked", 0) ||
            !mode("blind", 0300))
            return QByteArray("the tree could not be made");
        TFolderTreeHooks hooks;
        // An empty pause replaces the wait between attempts, so the test does not slow down if an
        // entry needs several.
        hooks.Pause = [] {};
        DeleteFolderTreeWith(tree, hooks);
        QByteArray remains;
        // Lists what is left, relative to the tree, so that a failure names the entries that could
        // not be removed.
        for (QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            remains += QFile::encodeName(it.next().mid(tree.size() + 1)) + ' ';
        return QFileInfo::exists(tree) ? "left: " + remains : QByteArray("gone");
    });
    ASSERT_TRUE(left);
    EXPECT_EQ(left->toStdString(), "gone");
}

TEST(DmPageFiles, DeleteFolderTreeRefusesRootHomeAndEmpty)
{
    const QString home = QDir::homePath();
    // The forms are compared by the folder they mean: "//" is the root, and the path through
    // "sub/.." comes back to the home folder. The parent of the home folder is refused too, since
    // deleting it would take the home folder along.
    for (const QString &path : {QString(), u(" "), u("/"), u("//"), home, home + u("/"), home + u("/sub/.."),
                                QFileInfo(home).path()}) {
        EXPECT_TRUE(IsRefusedFolderTree(path)) << path.toStdString();
    }
    QTemporaryDir dir;
    EXPECT_FALSE(IsRefusedFolderTree(dir.path()));

    // The walker honours it: a home folder of its own, reached directly and through a link.
    const QString fakeHome = dir.filePath(u("home"));
    Write(fakeHome + u("/marker"), QByteArray("m"));
    ASSERT_TRUE(QFile::link(fakeHome, dir.filePath(u("via"))));
    const QByteArray oldHome = qgetenv("HOME");
    // Qt reads the home folder from HOME on Unix, so the walker now sees the folder inside the
    // temporary directory as home and the real one is not at risk.
    qputenv("HOME", QFile::encodeName(fakeHome));
    // The three paths are the home folder itself, the same folder reached through a link, and the
    // directory that contains it. All must leave the marker in place.
    for (const QString &path : {fakeHome, dir.filePath(u("via")) + u("/."), dir.path()})
        DeleteFolderTreeWith(path);
    // Restored before the check, so the rest of the test program has its own home folder again.
    qputenv("HOME", oldHome);
    EXPECT_TRUE(QFileInfo::exists(fakeHome + u("/marker")));
}

TEST(DmPageFiles, DeleteFolderTreeTriesAFileSixTimes)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(u("tree"));
    Write(tree + u("/busy.txt"), QByteArray("x"));
    Write(tree + u("/other.txt"), QByteArray("y"));
    for (const int failures : {2, 100}) {
        SCOPED_TRACE(failures);
        // Written again in each round because the first one ends with the whole tree deleted.
        Write(tree + u("/busy.txt"), QByteArray("x"));
        int attempts = 0;
        int pauses = 0;
        TFolderTreeHooks hooks;
        // Refuses busy.txt for the given number of attempts and then really removes it. The name
        // is tested first, so attempts counts that file alone. Names are relative to the open
        // folder dirFd, which is why unlinkat is used.
        hooks.RemoveFile = [&](int dirFd, const QByteArray &name) {
            if (name == "busy.txt" && ++attempts <= failures)
                return false;
            return ::unlinkat(dirFd, name.constData(), 0) == 0;
        };
        hooks.Pause = [&] { ++pauses; };
        DeleteFolderTreeWith(tree, hooks);
        // With 2 refusals the third attempt succeeds after two pauses and the tree goes. With 100
        // the walker gives up after six attempts and five pauses, with no pause behind the last,
        // and the folder stays with the file in it.
        EXPECT_EQ(attempts, std::min(failures + 1, 6));
        EXPECT_EQ(pauses, std::min(failures, 5));
        EXPECT_EQ(QFileInfo::exists(tree), failures >= 6);
        if (failures >= 6) {
            EXPECT_EQ(Entries(tree), QStringList{u("busy.txt")});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Trimmers

TEST(DmPageFiles, TrimChiDropsBlanksAndIdeographicSpacesAtOneEnd)
{
    const QString ideo(QChar(0x3000));
    struct Case
    {
        // Both results are taken from the same text. Blanks, tabs and U+3000 go in whatever order
        // they are mixed, but at the end in question alone: those between other characters and at
        // the opposite end stay, and a text made of nothing else becomes empty.
        QString text, right, left;
    } cases[] = {
        {u("甲") + ideo + u("乙") + ideo + ideo, u("甲") + ideo + u("乙"),
         u("甲") + ideo + u("乙") + ideo + ideo},
        {ideo + u(" 名稱"), ideo + u(" 名稱"), u("名稱")},
        {u(" ") + ideo + u(" x ") + ideo + u(" \t"), u(" ") + ideo + u(" x"), u("x ") + ideo + u(" \t")},
        {ideo + u(" "), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TdmAllPages::TrimRightChi(c.text), c.right) << c.text.toStdString();
        EXPECT_EQ(TdmAllPages::TrimLeftChi(c.text), c.left) << c.text.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The tax-office table

TEST(DmPageFiles, TaxOfficeTableLoadsFromTheShippedFile)
{
    TempTree tree;
    TdmAllPages dm;
    TMemoryParsing &table = *dm.mpTaxAdd;
    EXPECT_EQ(table.Name(), u("mpTaxAdd"));
    EXPECT_EQ(table.RecordFormatName(), u("TaxAdd.Dat"));
    EXPECT_TRUE(table.WideCharFormat());
    EXPECT_FALSE(table.pureTxtFile());
    EXPECT_EQ(table.RecordSize(), 98u);
    EXPECT_EQ(table.FieldByName(u("R_03"))->FieldDef()->StartPos(), 27u);
    EXPECT_EQ(table.FieldByName(u("NL"))->FieldDef()->StartPos(), 96u);
    EXPECT_EQ(table.FieldByName(u("R_01"))->FieldDef()->DisplayLabel(), u("稽徵所代碼"));
    EXPECT_EQ(dm.CBCEncrypt->Name(), u("CBCEncrypt"));
    EXPECT_EQ(dm.Encrypt1->Name(), u("Encrypt1"));

    // Also shows that a failed load leaves the table usable, as the same object loads the file
    // further down.
    EXPECT_THROW(dm.LoadTaxAddTable(), EStreamError); // no TaxAdd.dat yet

    QFile::copy(QStringLiteral(K01_SHIPPED_FILES_DIR "/TaxAdd.dat"), tree.programDir() + u("/TaxAdd.dat"));
    // Taken after the copy, so the protected file itself belongs to the expected list.
    const QStringList before = Entries(tree.programDir());
    dm.LoadTaxAddTable();
    EXPECT_EQ(Entries(tree.programDir()), before); // no plain copy left beside it
    const QByteArray csv = readWholeFile(QStringLiteral(K01_RESOURCES_DIR "/TaxAdd_sample.csv"));
    // The sample has one record per line, and counting line feeds matches that as long as the last
    // line ends with one.
    EXPECT_EQ(table.RecordCount(), csv.count('\n'));
    // Locate moves the table to the row it finds and GetText reads from there, so the test cannot
    // go on without a hit.
    ASSERT_TRUE(table.Locate({u("R_01")}, {u("A02")}, true));
    EXPECT_EQ(table.GetText(u("R_01")), u("A02"));
    EXPECT_EQ(table.GetText(u("R_02")), u("範例北區國稅局"));
    EXPECT_EQ(table.GetText(u("R_03")), u("範例市大同區示範路二段22號"));
    EXPECT_EQ(table.GetText(u("R_04")), u("範例乙分局"));
    EXPECT_FALSE(table.Locate({u("R_01")}, {u("Z99")}, true));
    table.Close();
    EXPECT_FALSE(table.Active());

    // A file that is not the table's protected form is refused before anything is loaded.
    Write(tree.programDir() + u("/TaxAdd.dat"), QByteArray("A01,x,y,z,1,\r\n"));
    EXPECT_THROW(dm.LoadTaxAddTable(), EStreamError);
    // The refused file leaves the table empty, with no rows from the earlier load and none from
    // the plain text.
    EXPECT_EQ(table.RecordCount(), 0);
}
