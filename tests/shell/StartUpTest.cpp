// The start-up's upkeep of the work folders: owner-only, and what a dead run left removed,
// never what a running instance uses.
#include "StartUp.h"
#include "Settings.h"
#include "TAXVar.h"
#include "TempTree.h"
#include "WorkFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kZelKey = QStringLiteral("Software\\Krov\\Zel");

// Files a run leaves when it is killed, and files that are no work of the program's.
const char *const kStale[] = {
    "ZEL/K01/Temp/ZELK5007",
    "ZEL/K01/Temp/K015007",
    "ZEL/K01/Temp/K015007.k01",
    "ZEL/K01/Temp/K015007.arc",
    "ZEL/K01/Temp/K015007.arc.2",
    "ZEL/K01/Temp/K015007.b64",
    "ZEL/K01/Temp/.ZELK5007.zvsave-Ab12Cd",
    "ZEL/K01/.k01.dat.zvsave-Ab12Cd",
    "ZEL/.ActionZV.Log.zvsave-Ab12Cd",
    "ZEL/Temp/Tmp.dat",
    "ZEL/Temp/k01PDF/testPDF_00001.png",
    "ZEL/Log/.k01-20250517.log.zvsave-zz99ZZ",
    "ZEL/UpLoad/Report/114/K01/04595257.tmp",
    "ZEL/UpLoad/Report/114/K01/.04595257測試.rpt.zvsave-Ab12Cd",
    "ZEL/UpLoad/PDF/114/K01/.114-04595257-K01-全部報表.pdf.zvsave-Ab12Cd",
    "ZEL/UpLoad/ErrLst/114/.04595257-錯誤清單.pdf.zvsave-Ab12Cd",
};
// Neighbours of the stale names that must survive: the finished files whose .zvsave copies are
// listed above, a foreign text file, and ZELKcopy, which has letters where a work file has digits.
const char *const kKept[] = {
    "ZEL/K01/Temp/notes.txt",
    "ZEL/K01/Temp/ZELKcopy",
    "ZEL/K01/k01.dat",
    "ZEL/ActionZV.Log",
    "ZEL/Log/k01-20250517.log",
    "ZEL/UpLoad/Report/114/K01/04595257測試.rpt",
    "ZEL/UpLoad/PDF/114/K01/114-04595257-K01-全部報表.pdf",
    "ZEL/UpLoad/ErrLst/114/04595257-錯誤清單.pdf",
};

// Gives each test a fresh tree filled with both lists of files, all readable by others. The upload
// path and TempDir are shared by the whole process, so SetUp redirects or saves them and TearDown
// puts them back.
class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTemp = TempDir;
        // Without this the upkeep would look for the upload folder outside the tree.
        plat::setRegistryValue(kZelKey, QStringLiteral("VUploadPath"),
                               tree.parentDir() + QStringLiteral("/UpLoad/"));
        for (const char *name : kStale)
            tree.write(QString::fromUtf8(name), "x");
        for (const char *name : kKept)
            tree.write(QString::fromUtf8(name), "x");
        // As an installer or an older program left them: open to everyone who can read.
        QDirIterator it(tree.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // The modes are set explicitly, whatever the umask is, so the permission checks cannot
        // pass merely because the files were created private.
        while (it.hasNext()) {
            const QString path = it.next();
            ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
        }
    }
    void TearDown() override
    {
        plat::setRegistryValue(kZelKey, QStringLiteral("VUploadPath"), QString());
        TempDir = m_savedTemp;
    }

    // Returns the names and not a count, so a failed comparison prints which files are concerned.
    QStringList present(const char *const *names, size_t count) const
    {
        QStringList out;
        for (size_t i = 0; i < count; ++i) {
            if (QFileInfo::exists(tree.root() + QLatin1Char('/') + QString::fromUtf8(names[i])))
                out << QString::fromUtf8(names[i]);
        }
        return out;
    }
    QStringList presentStale() const { return present(kStale, std::size(kStale)); }
    QStringList presentKept() const { return present(kKept, std::size(kKept)); }

    // Every folder that holds filing data, with what is open to others in it.
    QStringList openFilingFolders() const
    {
        // Each entry is prefixed with its folder, because the same name may occur below several of
        // them. An empty list means that nothing is open to others.
        QStringList open;
        for (const char *folder : {"ZEL/K01/Temp", "ZEL/Temp", "ZEL/Log", "ZEL/UpLoad"}) {
            for (const QString &entry :
                 notOwnerOnly(tree.root() + QLatin1Char('/') + QString::fromLatin1(folder)))
                open << QString::fromLatin1(folder) + QLatin1Char(':') + entry;
        }
        return open;
    }

    TempTree tree;

private:
    QString m_savedTemp;
};

TEST_F(StartUpTest, RemovesWhatADeadRunLeftAndMakesTheFoldersOwnerOnly)
{
    // The returned lock is kept in a variable so that it is held while the checks run.
    const auto lock = PrepareWorkFolders();
    EXPECT_EQ(presentStale(), QStringList());
    EXPECT_EQ(presentKept().size(), qsizetype(std::size(kKept)));
    // This folder is emptied completely, the k01PDF subfolder included, whereas K01/Temp is
    // cleaned by file name and keeps notes.txt.
    EXPECT_TRUE(QDir(tree.parentDir() + QStringLiteral("/Temp")).isEmpty());
    EXPECT_EQ(TempDir, tree.parentDir() + QStringLiteral("/Temp/"));
    EXPECT_EQ(openFilingFolders(), QStringList());
}

TEST_F(StartUpTest, KeepsTheFilesOfAnInstanceThatStillRuns)
{
    // Stands for another instance: it takes the lock on the same folder alone, then shares it so
    // that a second one can join.
    plat::RunLock running(tree.programDir() + QStringLiteral("/Temp"));
    ASSERT_TRUE(running.alone());
    running.share();
    const auto lock = PrepareWorkFolders();
    // Not being alone is what stops the removal, since the files may belong to the other run. The
    // permissions are tightened all the same, as the last check shows.
    EXPECT_FALSE(lock->alone());
    EXPECT_EQ(presentStale().size(), qsizetype(std::size(kStale)));
    EXPECT_EQ(presentKept().size(), qsizetype(std::size(kKept)));
    EXPECT_EQ(openFilingFolders(), QStringList());
}

TEST_F(StartUpTest, TheWorkFileNamesAreTheProgramsOwn)
{
    // Digits after the prefix are required and a part number may have several digits, as in
    // .arc.12. A .zvsave copy counts as stale when it hides behind a dot and ends in a random
    // suffix.
    for (const char *name : {"ZELK5007", "K015007", "K015007.k01", "K015007.arc", "K015007.arc.12",
                             "K015007.b64", "K015007.sb", ".K015007.k01.zvsave-a1B2c3"})
        EXPECT_TRUE(IsStaleWorkFileName(QString::fromLatin1(name))) << name;
    // Near misses: ZELK has no digits, "ZELK12 " ends in a space, and K015007.txt has a good stem
    // but a foreign ending. The lock file lies among the work files and must not be taken for one.
    for (const char *name :
         {"ZELK", "ZELKcopy", "K01.k01", "notes.txt", "K015007.txt", ".ZelVerify.lock", "ZELK12 "})
        EXPECT_FALSE(IsStaleWorkFileName(QString::fromLatin1(name))) << name;
}

} // namespace
