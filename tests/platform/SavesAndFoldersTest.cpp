// Saving without losing the old file, the settings store, and the owner-only work folders.
#include "Exceptions.h"
#include "SafeFile.h"
#include "SafeWriteFault.h"
#include "Settings.h"
#include "TempTree.h"
#include "TestHelpers.h"
#include "WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using plat::SafeWriteStep;

// Uses chmod because it sets the mode exactly, while a mode given at creation is cut by the umask.
// A failed ASSERT here leaves only this helper, not the calling test.
void setMode(const QString &path, unsigned mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Lists hidden entries too, since temporaries begin with a dot, and system ones, which covers
// broken links. Sorting by name lets the result be compared with a fixed list.
QStringList allNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct FailedStep
{
    SafeWriteStep step;
    const char *what; // as the message names the step
};

// The whole content at once, or in pieces through the device with a seek back between them.
const std::function<void(const QString &)> kSaves[] = {
    [](const QString &path) { plat::writeFileSafely(path, "new content"); },
    [](const QString &path) {
        plat::SafeFileWriter out(path);
        out.write("new ");
        out.write("XXXXXXX");
        // Eleven bytes are written so far. Going back to offset 4 lets the seven letters of
        // "content" replace the seven X, giving the same "new content" as the one-call save.
        out.seek(4);
        out.write("content");
        // The target is replaced only here; a writer destroyed without this call discards its
        // work.
        out.commit();
    },
};

// Runs once for each step in the list below, and each run tries both ways of saving.
class SafeWriteFaults : public ::testing::TestWithParam<FailedStep>
{
};

// On a full disk a save used to leave a truncated file; every failing step must leave the
// old file as it was, no temporary beside it, and say which step failed and why.
TEST_P(SafeWriteFaults, KeepTheOldFileLeaveNoTemporaryAndSayWhy)
{
    const FailedStep c = GetParam();
    for (const auto &save : kSaves) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.dat"));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // 0640 differs from the 0600 that a fresh file gets, so the mode check below would notice
        // if the old file had been replaced.
        setMode(path, 0640);
        // Without a second argument the simulated error is ENOSPC, which the expected message
        // relies on. The fault lasts until the end of this loop pass, so each save starts with its
        // own.
        const SafeWriteFaultScope fault(c.step);
        EXPECT_EQ(RaisedMessage([&] { save(path); }),
                  QStringLiteral("無法寫入檔案 ") + QDir::toNativeSeparators(path) + QStringLiteral(" (") +
                      QString::fromLatin1(c.what) + QStringLiteral(": ") + systemErrorText(ENOSPC) +
                      QStringLiteral(")"));
        EXPECT_EQ(readWholeFile(path), QByteArray("old"));
        EXPECT_EQ(fileModeOf(path), 0640u);
        EXPECT_EQ(allNames(dir.path()), QStringList{QStringLiteral("a.dat")});
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SafeWriteFaults,
                         ::testing::Values(FailedStep{SafeWriteStep::Create, "create"},
                                           FailedStep{SafeWriteStep::Write, "write"},
                                           FailedStep{SafeWriteStep::Flush, "fsync"},
                                           FailedStep{SafeWriteStep::Close, "close"},
                                           FailedStep{SafeWriteStep::Rename, "rename"}));

TEST(SafeWrite, AFailedFlushOfTheFolderIsReportedAfterTheFileIsInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dat"));
    // This step comes after the rename, so unlike the earlier ones it cannot leave the old
    // content. A caller that gets this exception must not conclude that the file is unchanged.
    const SafeWriteFaultScope fault(SafeWriteStep::FlushFolder, EIO);
    EXPECT_EQ(RaisedMessage([&] { plat::writeFileSafely(path, "new"); }),
              QStringLiteral("無法寫入檔案 ") + path + QStringLiteral(" (fsync folder: ") +
                  systemErrorText(EIO) + QStringLiteral(")"));
    EXPECT_EQ(readWholeFile(path), QByteArray("new"));
    EXPECT_EQ(allNames(dir.path()), QStringList{QStringLiteral("a.dat")});
}

TEST(SafeWrite, TheDeviceReadsBackWhatItHoldsAndAWriterDroppedUncommittedChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.dat"));
    {
        plat::SafeFileWriter out(path);
        out.write("0123456789");
        EXPECT_EQ(out.size(), 10);
        ASSERT_TRUE(out.resize(4));
        // Writing left the position at 10, beyond the new end of 4, so reading back needs the seek
        // to the start.
        ASSERT_TRUE(out.seek(0));
        EXPECT_EQ(out.readAll(), QByteArray("0123"));
        // The temporary is already closed to others while it is being filled, not just after the
        // commit.
        EXPECT_EQ(fileModeOf(out.temporaryName()), 0600u);
        EXPECT_TRUE(plat::isSafeWriteTemporary(QFileInfo(out.temporaryName()).fileName()));
    }
    // The writer went out of scope without commit(), so neither the target nor its temporary
    // exists.
    EXPECT_TRUE(allNames(dir.path()).isEmpty());
    // The first pass creates the file and the second replaces an existing one; both must end with
    // the same content and mode.
    for (const auto &save : kSaves) {
        save(path);
        EXPECT_EQ(readWholeFile(path), QByteArray("new content"));
        EXPECT_EQ(fileModeOf(path), 0600u);
    }
}

TEST(SafeWrite, TemporaryNamesAreTold)
{
    // A temporary name is a dot, a non-empty file name, ".zvsave-" and exactly six letters or
    // digits. The false cases each break one part: no file name, five characters, no leading dot,
    // a "!" among the six, or another marker.
    const std::pair<const char *, bool> names[] = {
        {".a.pdf.zvsave-Ab12Cd", true},    {".zvsave-000000", false},       {".a.pdf.zvsave-Ab12C", false},
        {"a.pdf.zvsave-Ab12Cd", false},    {".a.pdf.zvsave-Ab12C!", false}, {".a.pdf.XXXXXX", false},
        {".長名.rpt.zvsave-zzzzzz", true},
    };
    for (const auto &[name, temporary] : names)
        EXPECT_EQ(plat::isSafeWriteTemporary(QString::fromUtf8(name)), temporary) << name;
}

// Points the settings store at another file for one scope and puts the former override back in the
// destructor, even when a test leaves early. Copying is barred because each copy would restore the
// override again, possibly in the middle of another scope.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path) : m_saved(plat::settingsFileOverride())
    {
        plat::setSettingsFileOverride(path);
    }
    ~SettingsFile() { plat::setSettingsFileOverride(m_saved); }
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

private:
    QString m_saved;
};

// A setting that could not be saved used to vanish without a word.
TEST(Settings, AStoreThatCannotBeWrittenRaises)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Two ways to make the path unusable: a plain file where a folder is needed, and a folder
    // where the file should be. Neither depends on permissions, so they also fail for the
    // superuser.
    for (const QString &path :
         {file + QStringLiteral("/settings.ini"), dir.filePath(QStringLiteral("folder"))}) {
        SCOPED_TRACE(path.toStdString());
        const SettingsFile store(path);
        // The exception must come from the setter itself, which means that a value is saved at the
        // call and not at some later time.
        const QString message = RaisedMessage([] { plat::setAppSetting(QStringLiteral("Some"), 1); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("無法儲存設定檔 ") + path)) << message.toStdString();
        EXPECT_THROW(plat::setRegistryValue(QStringLiteral("Software\\Krov"), QStringLiteral("V"), 2),
                     Exception);
    }
}

TEST(Settings, FileAndFolderAreOwnerOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ZelVerify"));
    const QString path = folder + QStringLiteral("/ZelVerify.conf");
    const SettingsFile store(path);
    // The folder does not exist yet, so this first save has to create it as well as the file.
    plat::setAppSetting(QStringLiteral("Some"), 1);
    EXPECT_EQ(fileModeOf(folder), 0700u);
    EXPECT_EQ(fileModeOf(path), 0600u);
    // Both modes are loosened by hand to show that the next save tightens them again and does so
    // for existing entries, not only for new ones.
    setMode(path, 0644);
    setMode(folder, 0755);
    plat::setRegistryValue(QStringLiteral("Software\\Krov"), QStringLiteral("V"), 2);
    EXPECT_EQ(fileModeOf(folder), 0700u);
    EXPECT_EQ(fileModeOf(path), 0600u);
    // The registry value went into the same file, and the earlier setting must have survived that
    // rewrite.
    EXPECT_EQ(plat::appSetting(QStringLiteral("Some"), 0).toInt(), 1);
}

TEST(WorkFolders, ATreeBecomesOwnerOnlyWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    QDir().mkpath(top + QStringLiteral("/sub/deeper"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    QFile(outside).open(QIODevice::WriteOnly);
    for (const QString &name : {QStringLiteral("f"), QStringLiteral("sub/g"), QStringLiteral("sub/deeper/h")})
        QFile(top + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
    // One link leads to a file outside the tree and the other, below, back up to the folder that
    // holds it. Following them would change outside modes or walk in circles.
    ASSERT_TRUE(QFile::link(outside, top + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(dir.path(), top + QStringLiteral("/sub/up")));
    for (const QString &path : {top, top + QStringLiteral("/sub"), top + QStringLiteral("/sub/deeper")})
        setMode(path, 0755);
    for (const QString &path : {top + QStringLiteral("/f"), top + QStringLiteral("/sub/g"),
                                top + QStringLiteral("/sub/deeper/h"), outside})
        setMode(path, 0644);
    // Qt creates temporary folders as 0700, so without this the check at the end could not tell
    // whether the parent had been tightened.
    setMode(dir.path(), 0755);

    // With false, the top folder and the files directly in it are changed, so f is missing from
    // the list, while the subfolders and their contents keep their modes.
    plat::makeTreeOwnerOnly(top, false);
    EXPECT_EQ(notOwnerOnly(top),
              (QStringList{QStringLiteral("sub 0755"), QStringLiteral("sub/deeper 0755"),
                           QStringLiteral("sub/deeper/h 0644"), QStringLiteral("sub/g 0644")}));
    plat::makeTreeOwnerOnly(top);
    EXPECT_EQ(notOwnerOnly(top), QStringList());
    EXPECT_EQ(fileModeOf(outside), 0644u);
    EXPECT_EQ(fileModeOf(dir.path()), 0755u);
}

TEST(WorkFolders, TheHomeFolderAndWhatHoldsItAreRefused)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    setMode(home, 0755);
    setMode(dir.path(), 0755);
    const QByteArray savedHome = qgetenv("HOME");
    // The environment belongs to the whole process, so the old value is put back before the
    // checks.
    qputenv("HOME", QFile::encodeName(home));
    // The home folder, its parent and the root are skipped without an exception; the unchanged
    // modes are the only sign of the refusal.
    plat::makeTreeOwnerOnly(home);
    plat::makeTreeOwnerOnly(dir.path());
    plat::makeTreeOwnerOnly(QStringLiteral("/"));
    qputenv("HOME", savedHome);
    EXPECT_EQ(fileModeOf(home), 0755u);
    EXPECT_EQ(fileModeOf(dir.path()), 0755u);
}

TEST(WorkFolders, OnlyMatchingFilesAreRemoved)
{
    QTemporaryDir dir;
    // This folder's own name matches the pattern, which shows below that a match alone does not
    // get a folder removed.
    QDir().mkpath(dir.filePath(QStringLiteral("sub/x.old")));
    for (const char *name : {"a.old", "b.new", "sub/c.old", "sub/x.old/d.old"})
        QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("b.new")), dir.filePath(QStringLiteral("e.old"))));
    const auto old = [](const QString &name) { return name.endsWith(QLatin1String(".old")); };
    // The two are a.old and the link e.old. Only the link goes; b.new, which it points to, stays.
    EXPECT_EQ(plat::removeFilesMatching(dir.path(), old, false), 2);
    EXPECT_EQ(allNames(dir.path()), (QStringList{QStringLiteral("b.new"), QStringLiteral("sub")}));
    // The two are sub/c.old and sub/x.old/d.old. The search enters x.old and empties it but leaves
    // the folder itself.
    EXPECT_EQ(plat::removeFilesMatching(dir.path(), old, true), 2);
    EXPECT_EQ(allNames(dir.filePath(QStringLiteral("sub"))), QStringList{QStringLiteral("x.old")});
}

TEST(RunLock, AloneUntilAnotherRunHoldsIt)
{
    QTemporaryDir dir;
    {
        plat::RunLock first(dir.path());
        EXPECT_TRUE(first.alone());
        // Sharing does not release the folder: the second lock below still finds that it is not
        // alone.
        first.share();
        EXPECT_EQ(fileModeOf(dir.filePath(plat::RunLock::fileName())), 0600u);
        // Both locks live in one process, so they must exclude each other as separate objects and
        // not only between processes.
        plat::RunLock second(dir.path());
        EXPECT_FALSE(second.alone());
        second.share();
    }
    // A run that ended, however it ended, holds nothing.
    const plat::RunLock next(dir.path());
    EXPECT_TRUE(next.alone());
}

} // namespace
