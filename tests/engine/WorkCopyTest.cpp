// Work copies of a filing and the temporary folders: owner-only, never through a link.
#include "WorkCopy.h"
#include "Exceptions.h"
#include "TAXVar.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The verify road's second work copy used to be made 0644, open to every user.
TEST(WorkCopies, AreMadeExclusivelyAndOwnerOnly)
{
    TempTree tree;
    const QString source = tree.write(QStringLiteral("ZEL/04595257.K01"), "04595257|A000000|x\r\n");
    ::chmod(QFile::encodeName(source).constData(), 0644);
    const QString reserved = NewTempFileName(QStringLiteral("K01"));
    for (const QString &target : {reserved, reserved + QStringLiteral(".k01")}) {
        CopyToWorkCopy(source, target);
        EXPECT_EQ(readWholeFile(target), readWholeFile(source));
        EXPECT_EQ(fileModeOf(target), 0600u) << target.toStdString();
    }
}

// Whole, however the bytes are copied: empty, larger than a piece, from a file that reports a
// size of 0 and has bytes; a source that cannot be read leaves no copy.
TEST(WorkCopies, AreWholeCopies)
{
    TempTree tree;
    const QString temp = tree.programDir() + QStringLiteral("/Temp/");
    QByteArray large;
    for (int i = 0; large.size() < 3 * (1 << 20) + 17; ++i)
        large += QByteArray::number(i) + "|";
    for (const QByteArray &bytes : {QByteArray(), large}) {
        const QString source = tree.write(QStringLiteral("ZEL/04595257.K01"), bytes);
        const QString target = temp + QStringLiteral("K01%1.k01").arg(bytes.size());
        CopyToWorkCopy(source, target);
        EXPECT_EQ(readWholeFile(target), bytes);
    }
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    ASSERT_FALSE(args.isEmpty());
    CopyToWorkCopy(cmdline.fileName(), temp + QStringLiteral("K01proc.k01"));
    EXPECT_EQ(readWholeFile(temp + QStringLiteral("K01proc.k01")), args);
    try {
        CopyToWorkCopy(tree.root(), temp + QStringLiteral("K01dir.k01"));
        ADD_FAILURE() << "a folder was copied";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("無法讀取檔案: "))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("K01dir.k01")));
}

// The second work copy keeps the filing as it was read when the first is rewritten, and is
// made as a copy is: exclusively, owner-only, never over another file; a file that has
// another name already, or is open to others, is copied.
TEST(WorkCopies, ASharedCopyKeepsTheFilingAsRead)
{
    TempTree tree;
    const QByteArray filing = "04595257|A000000|x\r\n04595257|0000002|y\r\n";
    const QString source = tree.write(QStringLiteral("ZEL/04595257.K01"), filing);
    const QString temp = tree.programDir() + QStringLiteral("/Temp/");
    const QString a = temp + QStringLiteral("ZELK1"), b = temp + QStringLiteral("K011.k01");
    CopyToWorkCopy(source, a);
    ShareWorkCopy(a, b);
    struct stat shared
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(b).constData(), &shared), 0);
    EXPECT_EQ(shared.st_nlink, 2u); // on this file system: a second name, no bytes copied
    InsertKeySeparator(a);
    EXPECT_EQ(readWholeFile(b), filing);
    EXPECT_NE(readWholeFile(a), filing);
    EXPECT_EQ(fileModeOf(b), 0600u);

    const QString planted = tree.write(QStringLiteral("ZEL/K01/Temp/K012.k01"), "someone's data");
    EXPECT_THROW(ShareWorkCopy(a, planted), Exception);
    EXPECT_EQ(readWholeFile(planted), QByteArray("someone's data"));

    for (const int mode : {0600, 0644}) {
        const QString c = temp + QStringLiteral("ZELK%1").arg(mode);
        const QString d = temp + QStringLiteral("K01%1.k01").arg(mode);
        CopyToWorkCopy(source, c);
        ::chmod(QFile::encodeName(c).constData(), mode_t(mode));
        if (mode == 0600) { // a second name of its own
            const QByteArray other = QFile::encodeName(c + QStringLiteral("x"));
            ASSERT_EQ(::link(QFile::encodeName(c).constData(), other.constData()), 0);
        }
        ShareWorkCopy(c, d);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(d).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << mode;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << mode;
        EXPECT_EQ(readWholeFile(d), filing);
    }
}

TEST(WorkCopies, NeverGoThroughALinkOrOverAnotherFile)
{
    TempTree tree;
    const QString source = tree.write(QStringLiteral("ZEL/04595257.K01"), "filing");
    const QString elsewhere = tree.write(QStringLiteral("elsewhere.txt"), "keep");
    const QString temp = tree.programDir() + QStringLiteral("/Temp/");
    ASSERT_TRUE(QFile::link(elsewhere, temp + QStringLiteral("K011.k01")));
    ASSERT_TRUE(QFile::link(tree.root() + QStringLiteral("/none"), temp + QStringLiteral("K012.k01")));
    tree.write(QStringLiteral("ZEL/K01/Temp/K013.k01"), "someone's data");
    for (const char *name : {"K011.k01", "K012.k01", "K013.k01"})
        EXPECT_THROW(CopyToWorkCopy(source, temp + QString::fromLatin1(name)), Exception) << name;
    EXPECT_EQ(readWholeFile(elsewhere), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(tree.root() + QStringLiteral("/none")));
    EXPECT_EQ(readWholeFile(temp + QStringLiteral("K013.k01")), QByteArray("someone's data"));
    EXPECT_THROW(CopyToWorkCopy(tree.root() + QStringLiteral("/missing.K01"), temp + QStringLiteral("K014")),
                 Exception);
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("K014")));
}

// The system temporary folder was the shared /tmp.
TEST(SystemTempPath, IsTheUsersOwnOnDisk)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString path = GetSystemTempPath();
    qputenv("HOME", savedHome);
    EXPECT_TRUE(path.startsWith(home.path() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(fileModeOf(path), 0700u);
}

} // namespace
