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
    TEncrypt *Encrypt1 = nullptr;   // the protected-file component: comes with the file operations
    QDomDocument *XMLDoc = nullptr; // the update hand-off's XML document: comes with the hand-off
    TStructRecord *srPage13C0 = nullptr;
    TMemoryParsing *mpTaxAdd = nullptr; // the tax-office table: comes with the code tables
    TAESEncrypt *CBCEncrypt = nullptr;  // the "AES," container reader: comes with the file operations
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

private:
    void dmAllPagesCreate();
};

// The one records data module of the program.
extern TdmAllPages *dmAllPages;
