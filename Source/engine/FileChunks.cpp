#include "FileChunks.h"

#include "Exceptions.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
// Small enough for the processor's cache to hold a piece while it is read and scanned.
constexpr qsizetype kPiece = qsizetype(1) << 16;
constexpr qsizetype kSlack = 64; // the NUL and the readable bytes after the data
} // namespace

TFileChunks::TFileChunks(QFile &file, QString readError) : FFile(file), FReadError(std::move(readError))
{
    FCapacity = kPiece;
    FData.reset(new char[size_t(FCapacity + kSlack)]());
    while (FTail < 3 && ReadMore()) {
    }
}

TFileChunks::~TFileChunks() = default;

bool TFileChunks::ReadMore()
{
    if (FEof)
        return false;
    const qsizetype kept = FTail - FHead;
    if (FCapacity - kept < kPiece / 2) {
        // A line longer than half the buffer: room for it and another piece.
        const qsizetype capacity = std::max(FCapacity * 2, kept + kPiece);
        std::unique_ptr<char[]> data(new char[size_t(capacity + kSlack)]());
        std::memcpy(data.get(), Begin(), size_t(kept));
        FData = std::move(data);
        FCapacity = capacity;
    } else if (FHead > 0) {
        std::memmove(FData.get(), Begin(), size_t(kept));
    }
    FHead = 0;
    FTail = kept;
    const qint64 got = FFile.read(FData.get() + FTail, FCapacity - FTail);
    if (got < 0)
        throw EStreamError(FReadError);
    FTail += qsizetype(got);
    std::memset(FData.get() + FTail, 0, size_t(kSlack));
    FEof = got == 0;
    return got > 0;
}
