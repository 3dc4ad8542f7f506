#pragma once

#include "Component.h"
#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
namespace plat {
class SafeFileWriter;
}

// The ".arc" archive: entry bodies from offset 0, then the entry table (one zlib stream, or
// raw records), then a 36-byte trailer; all numbers little-endian. The server unpacks this
// format, so it is kept byte for byte.

enum TFileStatus : quint8
{
    fsCompressed = 0,
    fsStored = 1
};
enum TFileCompressionLevel : quint8
{
    fcNone = 0,
    fcFastest = 1,
    fcDefault = 2,
    fcMaximum = 3
};
enum TInternalFlags
{
    ifOpening,
    ifExtracting,
    ifAdding,
    ifUpdating,
    ifWritingRegistry,
    ifClear
};

// The trailer: the last 36 bytes of an archive.
struct TZLBArchiveRec
{
    static constexpr int Size = 36;
    qint32 CRC = 0; // CRC-32 of every byte before the trailer
    qint32 FileCount = 0;
    qint32 Version = 0;      // 1 when written
    qint32 RegistrySize = 0; // bytes of the compressed table; 0 for a raw one
    qint32 ArchiveSize = 0;  // offset of the table = length of all bodies
    quint8 CompressedRegistry = 0;
    std::array<quint8, 15> Reserved{};

    QByteArray Pack() const;
    static TZLBArchiveRec Unpack(const char *data); // Size bytes
};

// One entry of the table (532 bytes in the file). name and path hold the ANSI bytes of the
// length-prefixed texts, at most 255 each; path uses "\" and is empty without SavePaths.
struct TZLBFileRec
{
    static constexpr int Size = 532;
    QByteArray name;
    QByteArray path;
    qint32 osize = 0;
    qint32 csize = 0;
    qint32 start = 0;
    qint32 CRC = 0;
    TFileStatus Status = fsCompressed;
    quint8 CompressionLevel = fcNone; // a TFileCompressionLevel

    QString Name() const; // decoded from the ANSI code page
    QString Path() const;
    QByteArray Pack() const;
    static TZLBFileRec Unpack(const char *data); // Size bytes
};

// The failures of the archive component; the message is the text shown.
class EZLBError : public Exception
{
public:
    using Exception::Exception;
};

// Packs files into one archive and reads them back. Writers copy the archive into a
// temporary file beside it (made exclusively and owner-only), add or replace bodies there,
// write table and trailer, put it in place of the archive flushed to disk and open it again;
// a failure once the temporary file exists leaves the archive as it was and is only reported
// through LastError(). Extracted files are put in place the same way, only when whole. The
// archive is read with every count, offset and size checked against the file, and nothing is
// extracted to a place outside the destination folder.
class TZLBArchive : public TComponent
{
public:
    using TReplaceFileEvent = std::function<void(const QString &Filename, bool &Replace)>;
    using TFileExtractedEvent = std::function<void(const QString &Filename)>;
    using TNotifyEvent = std::function<void()>;
    using TErrorLogEvent = std::function<void(const QString &Msg)>;
    using TProgressEvent = std::function<void(const QString &Msg, int Percentage)>;

    explicit TZLBArchive(TComponent *AOwner = nullptr);
    ~TZLBArchive() override;

    // Published properties.
    TFileCompressionLevel CompressionLevel = fcDefault;
    bool ExtractWithPath = false;
    bool CheckCRC = false;
    bool SavePaths = false;
    bool RecursePaths = false;

    TReplaceFileEvent OnReplaceFile;
    TFileExtractedEvent OnFileExtracted;
    TFileExtractedEvent OnStreamExtracted;
    TNotifyEvent OnArchiveOpened;
    TErrorLogEvent OnErrorLogged;
    TProgressEvent OnProgress;

    QString ArchiveName() const { return fArchive; }
    int FileCount() const; // raises when no archive is open
    // Why the last writing operation left the archive unchanged; empty after a success.
    QString LastError() const { return fLastError; }

    void CreateArchive(const QString &Filename);
    bool OpenArchive(const QString &Filename);
    void CloseArchive();
    void AddFile(const QString &Filename);
    void AddFiles(QStringList &FileList);
    void AddStream(const QString &Filename, QIODevice *InStream);
    void UpdateFile(const QString &Filename, int FileIndex);
    void UpdateFiles(QStringList &FileList);
    void UpdateStream(const QString &Filename, QIODevice *InStream);
    void DeleteFiles(QStringList &FileList);
    void ExtractAll(const QString &Destination);
    void ExtractFileByIndex(const QString &Destination, int index);
    void ExtractFileByName(const QString &Destination, const QString &Filename);
    void ExtractStreamByIndex(QIODevice *OutFile, int index);
    void ExtractStreamByName(QIODevice *OutFile, const QString &Filename);
    int FileInArchive(const QString &Filename) const;
    TZLBFileRec GetFileItem(int index) const;

protected:
    // Appends the files of Folder (and, with RecursePaths, of its sub-folders) to FileList.
    virtual void AddFolderFiles(const QString &Folder, QStringList &FileList);

private:
    using Writer = std::function<bool(plat::SafeFileWriter &temp, std::vector<TZLBFileRec> &entries)>;

    void RequireOpen() const;
    std::vector<TZLBFileRec> ReadRegistry(QFile &file, const TZLBArchiveRec &trailer);
    QByteArray InflateTable(const QByteArray &stored, qint64 needed);
    void RunWriter(const Writer &writer);
    void WriteRegistry(plat::SafeFileWriter &temp, const std::vector<TZLBFileRec> &entries);
    void AppendBody(plat::SafeFileWriter &temp, const QByteArray &data, TZLBFileRec &rec, TInternalFlags flag,
                    const QString &text);
    std::vector<TZLBFileRec> CopyExistingBodies(plat::SafeFileWriter &temp);
    void CopyBody(QFile &source, plat::SafeFileWriter &temp, TZLBFileRec &rec);
    // Adds a new entry of that name whose contents read gives.
    void AddBody(const QString &Filename, const std::function<QByteArray()> &read);
    void ReplaceBody(int index, const QString &Filename, const std::function<QByteArray()> &read);
    QByteArray Deflate(const QByteArray &data, int level);
    void ExtractEntry(int index, QIODevice &target, bool crcMismatchIsCorrupt);
    void ExtractToFolder(const QString &Destination, int index, bool makeFolder);
    void ExpandFolders(QStringList &FileList);
    TZLBFileRec EntryNamesFor(const QString &Filename) const;
    int FindEntry(const std::vector<TZLBFileRec> &entries, const TZLBFileRec &names) const;
    bool IsSafeEntry(const TZLBFileRec &rec) const;
    quint32 UpdateCRC(quint32 crc, const char *data, qint64 size) const;
    quint32 StreamCRC(QIODevice &stream, qint64 trailing) const;
    void Progress(TInternalFlags flag, const QString &text, qint64 index, qint64 total);
    void FinalProgress();
    void LogError(const QString &message);
    std::unique_ptr<QFile> OpenForReading(const QString &name) const;

    bool fNewArchive = false;
    QString fArchive;
    TZLBArchiveRec fArchiveDetails;
    std::vector<TZLBFileRec> fArchiveRegistry;
    std::array<quint32, 256> fCRC32Table{};
    TInternalFlags fProgressFlag = ifClear;
    QString fProgressText;
    qint64 fProgressTotal = 0;
    qint64 fProgressIndex = 0;
    QString fLastError;
};
