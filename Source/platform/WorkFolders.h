#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The folders that hold filing data while the program works (its work folders, the log and
// upload trees) are owner-only, and what a run that ended abnormally left in them is removed
// at the next start, never what a running instance still uses.
//
// Which files belong to a running instance is told by one lock file, ".ZelVerify.lock" in
// the program folder's Temp/: every run holds a shared lock (flock) on it from start-up to its
// end. A starting run first asks for the lock exclusively, without waiting. When it gets it,
// no other instance is running, so every work file of the program in its work folders is left
// over from a run that ended and may go; once they are gone the lock is turned into a shared
// one. When it does not get it, another instance runs and nothing is removed. The kernel drops
// the locks of a process that ends however it ends, so a crash never leaves the folders marked
// in use. A lock file that cannot be used counts as another instance: nothing is removed.
namespace plat {

class RunLock final
{
public:
    // Opens (creating it owner-only) the lock file in folder and asks for the lock
    // exclusively; see alone().
    explicit RunLock(const QString &folder);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // Whether the lock was taken exclusively: no other instance is running.
    bool alone() const { return m_alone; }
    // Holds the lock shared from here on, so that other instances can start beside this one.
    void share();
    static QString fileName(); // ".ZelVerify.lock"

private:
    int m_fd = -1;
    bool m_alone = false;
};

// An open file descriptor, closed when the guard goes.
class FdGuard final
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard();
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The names in the open folder, without "." and "..".
std::vector<QByteArray> folderEntryNames(int dirFd);
// Whether the folder is the root, the home folder or a folder that holds it (also when
// reached through links): folders that are never emptied or walked.
bool isHomeOrAbove(const QString &folder);

// Creates the folder and its missing parents, each new one owner-only (0700); whether the
// folder is there afterwards.
bool makePrivateFolders(const QString &folder);
// Makes the folder and everything below it (without recursive: the folder and the files
// directly in it) owner-only: folders 0700, regular files 0600. Links are neither followed
// nor changed; what cannot be changed (another owner's file) is left as it is. The root, the
// home folder and the folders above it are refused.
void makeTreeOwnerOnly(const QString &folder, bool recursive = true);
// Removes the regular files and links directly in folder (and, with recursive, in its
// sub-folders, never through a link) whose names match. The number removed.
int removeFilesMatching(const QString &folder, const std::function<bool(const QString &name)> &matches,
                        bool recursive);
// The user's own folder for temporary files, on disk: "ZelVerify/Temp" in the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache), created owner-only; with a final "/". Never the
// shared system folder; empty when no cache folder can be made.
QString userTempFolder();

} // namespace plat
