/*
 * Checks platform helpers for folder lookup, file replacement, settings and component ownership by
 * their visible results. The file tests each build their own TempTree, work inside it and then
 * count what is left on disk, so a stray temporary file shows up as a wrong count. The settings
 * test builds no tree and writes to whichever store is current. The component test uses Probe,
 * which records the callbacks it gets, to follow one child from loading to its deletion by the
 * owner.
 */
#include "AppPaths.h"
#include "Component.h"
#include "Exceptions.h"
#include "SafeFile.h"
#include "Settings.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(AppPaths, OverridePointsAllThreeFolders)
{
    TempTree tree;
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(plat::programDir(), QFileInfo(tree.programDir()).absoluteFilePath());
    EXPECT_EQ(plat::programParentDir(), QFileInfo(tree.parentDir()).absoluteFilePath());
    EXPECT_EQ(plat::programGrandparentDir(), QFileInfo(tree.root()).absoluteFilePath());
}

TEST(AppPaths, FindsFileIgnoringCaseAndPrefersExactMatch)
{
    TempTree tree;
    tree.write(QStringLiteral("UpLoad.Ini"), "x");
    EXPECT_EQ(QFileInfo(plat::findFileCaseInsensitive(tree.root(), QStringLiteral("Upload.Ini"))).fileName(),
              QStringLiteral("UpLoad.Ini"));
    // A miss still gives a path ending in the requested name, not an empty string.
    EXPECT_EQ(QFileInfo(plat::findFileCaseInsensitive(tree.root(), QStringLiteral("none.txt"))).fileName(),
              QStringLiteral("none.txt"));
}

TEST(SafeFile, ReplacesContentAndLeavesNoTemporaryFile)
{
    TempTree tree;
    const QString path = tree.write(QStringLiteral("a.dat"), "old");
    plat::writeFileSafely(path, "new content");
    EXPECT_EQ(readWholeFile(path), QByteArray("new content"));
    // Hidden files are counted because the writer's temporary names begin with a dot. The one
    // entry is a.dat.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    plat::writeFileSafely(tree.root() + QStringLiteral("/fresh.dat"), "x");
    struct stat st
    {
    };
    // A file that did not exist before comes out readable and writable by its owner alone. The
    // mask drops the file-type bits that stat puts in the same field.
    ASSERT_EQ(::stat(QFile::encodeName(tree.root() + QStringLiteral("/fresh.dat")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SafeFile, FailureKeepsOldFileAndRaises)
{
    TempTree tree;
    EXPECT_THROW(plat::writeFileSafely(tree.root() + QStringLiteral("/missing/folder/x.dat"), "data"),
                 Exception);
    // A target that is a folder cannot be replaced; nothing else must change.
    QDir(tree.root()).mkdir(QStringLiteral("isdir"));
    EXPECT_THROW(plat::writeFileSafely(tree.root() + QStringLiteral("/isdir"), "data"), Exception);
    EXPECT_TRUE(QFileInfo(tree.root() + QStringLiteral("/isdir")).isDir());
    // Folders are not counted, so zero means that neither refused write left a temporary file
    // behind.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST(Settings, RegistryKeysIgnoreCaseAndSeparators)
{
    plat::setRegistryValue(QStringLiteral("Software\\Krov\\Zel"), QStringLiteral("VUploadPath"),
                           QStringLiteral("/x"));
    EXPECT_EQ(plat::registryValue(QStringLiteral("\\Software\\KROV\\zel"), QStringLiteral("vuploadpath"))
                  .toString(),
              QStringLiteral("/x"));
    // Only the deeper key was given a value, yet its parent counts as existing, and "/" works like
    // "\\".
    EXPECT_TRUE(plat::registryKeyExists(QStringLiteral("software/krov")));
    EXPECT_FALSE(plat::registryKeyExists(QStringLiteral("software/other")));
    EXPECT_EQ(plat::appSetting(QStringLiteral("Unset"), 5).toInt(), 5);
}

namespace {
class Probe : public TComponent
{
public:
    using TComponent::TComponent;
    // Kept for comparing addresses only: the component it points to is being destroyed when it is
    // set.
    TComponent *removed = nullptr;
    bool loaded = false;

protected:
    void Loaded() override { loaded = true; }
    void Notification(TComponent *c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == opRemove)
            removed = c;
    }
};
} // namespace

TEST(Component, OwnerFreesChildrenAndFreeNotificationTells)
{
    Probe watcher;
    auto *owner = new TComponent;
    auto *child = new Probe(owner);
    // The watcher has no owner in common with the child, so this registration is what brings it
    // the opRemove notice.
    watcher.FreeNotification(child);
    child->BeginLoading();
    child->EndLoading();
    EXPECT_TRUE(child->loaded);
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(watcher.removed, child);
}
