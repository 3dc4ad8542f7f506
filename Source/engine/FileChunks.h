#pragma once

#include <QString>

#include <memory>

class QFile;

// A file read in pieces of 64 KiB into one buffer, so that a reader of lines holds a
// piece at a time, however long the file, while the line it is at stays whole in memory
// (the buffer grows for a longer one). The bytes read are followed by 64 NUL bytes, so that a
// scan may look at a whole block past the end.
class TFileChunks
{
public:
    // Reads the first piece of the open file; failures raise EStreamError with readError.
    TFileChunks(QFile &file, QString readError);
    ~TFileChunks();
    TFileChunks(const TFileChunks &) = delete;
    TFileChunks &operator=(const TFileChunks &) = delete;

    // The bytes read and not yet consumed.
    const char *Begin() const { return FData.get() + FHead; }
    const char *End() const { return FData.get() + FTail; }
    // Whether the file has nothing more to read.
    bool AtEof() const { return FEof; }
    // The bytes before p are done with.
    void Consume(const char *p) { FHead = p - FData.get(); }
    // Keeps the bytes from Begin() on and reads more after them; false when the file had no
    // more. Begin() and End() change.
    bool ReadMore();

private:
    QFile &FFile;
    QString FReadError;
    std::unique_ptr<char[]> FData;
    qsizetype FCapacity = 0; // bytes of FData that may hold the file's bytes
    qsizetype FHead = 0;
    qsizetype FTail = 0;
    bool FEof = false;
};
