#pragma once

#include "Component.h"

#include <QByteArray>
#include <QString>

#include <string>

class QDomDocument;
class TAESEncrypt;
class TEncrypt;
class TMemoryParsing;
class TStructFile;
class TStructRecord;
class TVersionControl;

// The records data module: the K01 record file sfK01, the record types of cards 00 to 03,
// the collectors of unclaimed and rejected lines, the error catalogue srError and the state
// of the current verification. One instance lives for the whole run (dmAllPages).
class TdmAllPages final : public TComponent
{
public:
    // Builds the components from the compiled-in definition texts; the first instance
    // becomes dmAllPages.
    explicit TdmAllPages(TComponent *owner = nullptr);
    ~TdmAllPages() override;

    // Empties the four cards and the two collectors; the catalogue is kept.
    void Clear();
    // Whether the catalogue row of the code (four characters, " 001" for table codes) is
    // marked "Y": an error that forbids the upload. False for a code not in the catalogue.
    bool IsFatalErrorCode(const QString &code);
    // The catalogue text of the code, blank-padded to 900 characters; empty, after an
    // error box, for a code not in the catalogue.
    QString GetErrorCodeText(const QString &code);

    // Components, in the order the module creates them.
    TStructFile *sfK01 = nullptr;
    TStructRecord *srGarbage = nullptr;
    TStructRecord *srErrorLoading = nullptr;
    TVersionControl *VersionControl1 = nullptr;
    TStructRecord *srPage13C1 = nullptr;
    TStructRecord *srPage13C2 = nullptr;
    TStructRecord *srPage13C3 = nullptr;
    TEncrypt *Encrypt1 = nullptr;   // the protected-file component; no operation uses it
    QDomDocument *XMLDoc = nullptr; // the update hand-off's XML document: comes with the hand-off
    TStructRecord *srPage13C0 = nullptr;
    TMemoryParsing *mpTaxAdd = nullptr; // the tax-office table
    TAESEncrypt *CBCEncrypt = nullptr;  // the "AES," container reader of Decrypt001
    TStructRecord *srError = nullptr;

    // The current verification.
    QString ExecVersion;
    QString ServerVersion;
    bool FatalError = false;
    QString FatalErrorMessage;
    int FatalErrorCount = 0;
    QString FMainBAN;
    QString TxtExt;
    QString AllowError;
    // Event handlers, bound by the constructor.
    void sfK01LoadingRecordWithBytes(TStructFile *Sender, int LineNo, const QByteArray &CurrentRecord,
                                     bool &AcceptRecord, bool &ForceTerminate);
    void srPage13C0RecordFetchBytes(TStructRecord *Sender, int LineNo, const QByteArray &CurrentRecord,
                                    bool &AcceptData);
    void srPage13C1RecordFetchBytes(TStructRecord *Sender, int LineNo, const QByteArray &CurrentRecord,
                                    bool &AcceptData);
    void srPage13C2RecordFetchBytes(TStructRecord *Sender, int LineNo, const QByteArray &CurrentRecord,
                                    bool &AcceptData);
    void srPage13C3RecordFetchBytes(TStructRecord *Sender, int LineNo, const QByteArray &CurrentRecord,
                                    bool &AcceptData);
    // Bound to no event: claim a text record by its seven-character serial.
    void srPage13C1_BAKRecordFetch(TStructRecord *Sender, int LineNo, const std::string &CurrentRecord,
                                   bool &AcceptData);
    void srPage13C2_BAKRecordFetch(TStructRecord *Sender, int LineNo, const std::string &CurrentRecord,
                                   bool &AcceptData);

    // File operations (DmPageFiles.cpp).
    // Deciphers an enciphered K01 file (either format) with the tax registration number
    // into the target; the cipher's and the file system's exceptions reach the caller.
    void Decrypt001(const QString &TargetFileName, const QString &SourceFileName, const QString &Password);
    // Enciphers the file in place (protected-file format, tax type JAF, the module's file
    // password) through an owner-only work file in TempDir; the file is replaced only once
    // its enciphered form exists.
    void Encrypt001(const QString &FileName);
    // Deletes the folder with everything in it; see DmPageFiles.h.
    static void DeleteFolderTree(const QString &Path);
    // The text without blanks and ideographic spaces (U+3000) at its end, or its start.
    static QString TrimRightChi(const QString &Text);
    static QString TrimLeftChi(const QString &Text);
    // Opens mpTaxAdd when it is closed and loads it from TaxAdd.dat of the program folder,
    // deciphered in memory (no header check, "," separated, UTF-8).
    void LoadTaxAddTable();

private:
    bool HasMainBan(const QByteArray &record);
    void dmAllPagesCreate();
    void CreateEncrypt1();
    void CreateTaxAddAndCBCEncrypt();

    // FMainBAN as UTF-8, made again when FMainBAN changes.
    bool FMainBanKnown = false;
    QString FMainBanText;
    QByteArray FMainBanUtf8;
    bool FMainBanRoundTrips = true;
};

// The one records data module of the program.
extern TdmAllPages *dmAllPages;
