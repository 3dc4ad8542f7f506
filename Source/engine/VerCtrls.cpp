/*
 * Reports the file and product version of a file, with real numbers only when that file is the
 * running program. Loaded and SetFileName settle the name and call ResetVersionInfo, which builds
 * the record or drops it. The getters then unpack the stored words.
 */
#include "VerCtrls.h"

#include "AppPaths.h"
#include "ProgramVersion.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Packs two parts into one word: 2 and 5 give 0x00020005. Each part is cut to 16 bits, so 65536
// would become 0.
constexpr quint32 joinWords(unsigned high, unsigned low)
{
    return quint32(high & 0xFFFFu) << 16 | (low & 0xFFFFu);
}

// Makes relative and dotted paths comparable as text; symbolic links stay unresolved.
QString normalisedPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isProgramFile(const QString &fileName)
{
    const QString path = normalisedPath(fileName);
    if (path == normalisedPath(plat::programFilePath()))
        return true;
    // The second test resolves links, so another path leading to the running executable matches
    // too. An empty link target means no match.
    const QString running = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !running.isEmpty() &&
           QFileInfo(path).canonicalFilePath() == QFileInfo(running).canonicalFilePath();
}

// Undoes joinWords: 0x00020005 gives 2 here and 5 from lowWord.
int highWord(quint32 v)
{
    return int(v >> 16);
}
int lowWord(quint32 v)
{
    return int(v & 0xFFFFu);
}
} // namespace

TVersionControl::TVersionControl(TComponent *owner) : TComponent(owner) {}

TVersionControl::~TVersionControl() = default;

TFixedFileInfo TVersionControl::ProgramVersionInfo()
{
    TFixedFileInfo info;
    info.dwFileVersionMS = joinWords(K01_FILE_VERSION_MAJOR, K01_FILE_VERSION_MINOR);
    info.dwFileVersionLS = joinWords(K01_FILE_VERSION_RELEASE, K01_FILE_VERSION_BUILD);
    info.dwProductVersionMS = joinWords(K01_PRODUCT_VERSION_MAJOR, K01_PRODUCT_VERSION_MINOR);
    info.dwProductVersionLS = joinWords(K01_PRODUCT_VERSION_RELEASE, K01_PRODUCT_VERSION_BUILD);
    return info;
}

void TVersionControl::Loaded()
{
    TComponent::Loaded();
    if (!(ComponentState() & csDesigning)) {
        // A name set before loading is kept.
        if (FFileName.isEmpty())
            FFileName = plat::programFilePath();
        ResetVersionInfo();
    }
}

void TVersionControl::SetFileName(const QString &fileName)
{
    // The same name does not reread the record; call ResetVersionInfo for that.
    if (fileName == FFileName)
        return;
    FFileName = fileName;
    ResetVersionInfo();
}

void TVersionControl::ResetVersionInfo()
{
    // Cleared first, since it points into the buffer freed on the next step.
    FFixedFileInfo = nullptr;
    FVersionInfoBuf.reset();
    if (FFileName.isEmpty() || !isProgramFile(FFileName))
        return; // no version record: every part reads 0
    FVersionInfoBuf = std::make_unique<TFixedFileInfo>(ProgramVersionInfo());
    FFixedFileInfo = FVersionInfoBuf.get();
}

int TVersionControl::FileVersionMajor() const
{
    return FFixedFileInfo ? highWord(FFixedFileInfo->dwFileVersionMS) : 0;
}
int TVersionControl::FileVersionMinor() const
{
    return FFixedFileInfo ? lowWord(FFixedFileInfo->dwFileVersionMS) : 0;
}
// Release and build share the LS word, release in the upper half.
int TVersionControl::FileVersionRelease() const
{
    return FFixedFileInfo ? highWord(FFixedFileInfo->dwFileVersionLS) : 0;
}
int TVersionControl::FileVersionBuild() const
{
    return FFixedFileInfo ? lowWord(FFixedFileInfo->dwFileVersionLS) : 0;
}
// Product parts come from their own two words and may differ from the file version.
int TVersionControl::ProductVersionMajor() const
{
    return FFixedFileInfo ? highWord(FFixedFileInfo->dwProductVersionMS) : 0;
}
int TVersionControl::ProductVersionMinor() const
{
    return FFixedFileInfo ? lowWord(FFixedFileInfo->dwProductVersionMS) : 0;
}
int TVersionControl::ProductVersionRelease() const
{
    return FFixedFileInfo ? highWord(FFixedFileInfo->dwProductVersionLS) : 0;
}
int TVersionControl::ProductVersionBuild() const
{
    return FFixedFileInfo ? lowWord(FFixedFileInfo->dwProductVersionLS) : 0;
}
