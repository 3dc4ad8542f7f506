#include "DmPage.h"

#include "BaseLib.h"
#include "ByteScan.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "Progress.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "Utf8Check.h"
#include "VerCtrls.h"
#include "WaitIndicator.h"

#include <QFile>

#include <cstring>

// Set by the first instance constructed and reset only by that instance's destructor, so a further
// instance never displaces it.
TdmAllPages *dmAllPages = nullptr;

namespace {

// The stop message in the loading handler spells this number out as text, so the two have to
// change together.
const int FatalLineLimit = 70;

// A definition text compiled into the program; nothing beside the program replaces it.
QStringList DefinitionText(const QString &name)
{
    // A missing resource raises, and since the constructor calls this through NewRecordType, the
    // module is then not built at all.
    QFile file(QStringLiteral(":/DFS/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("找不到記錄定義資源 ") + name);
    QString text = plat::decodeUtf8Strict(file.readAll());
    // With carriage returns gone, CRLF and LF texts split into the same lines.
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing line feed yields one empty element too many: "a\nb\n" splits into "a", "b" and "".
    // Just that one is dropped; blank lines elsewhere stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The record is returned still in loading state. The constructor may go on setting properties and
// calls EndLoading for it later, in its loop over the components.
TStructRecord *NewRecordType(TdmAllPages *owner, const QString &name, const QString &dfs)
{
    auto *record = new TStructRecord(owner);
    record->SetName(name);
    record->BeginLoading();
    record->SetFieldDefineText(DefinitionText(dfs));
    return record;
}

// Card and sequence of a work-copy line: its second and third "|"-separated values. The
// targets are ASCII, so the bytes are compared as they stand (the loading handler has
// already refused a line that is not UTF-8): only a card of three characters and a
// sequence of four can be one of cards 00 to 02.
int CardOfRecord(const QByteArray &record)
{
    const char *data = record.constData();
    const qsizetype size = record.size();
    qsizetype bar = 0; // the business number before it is short: no call to look for it
    while (bar < size && data[bar] != '|')
        ++bar;
    if (bar == size)
        return 3;
    const QByteArrayView rest(data + bar + 1, size - bar - 1);
    if (rest.size() < 8 || rest[3] != '|' || (rest.size() > 8 && rest[8] != '|'))
        return 3;
    if (rest[4] != '0' || rest[5] != '0' || rest[6] != '0' || (rest[7] != '0' && rest[7] != '1'))
        return 3; // the sequence is neither "0000" nor "0001"
    const bool first = rest[7] == '0';
    if (rest[0] == 'A' && rest[1] == '0' && rest[2] == '0')
        return first ? 0 : 3;
    if (rest[0] == '0' && rest[1] == '0' && rest[2] == '0')
        return first ? 1 : 2;
    return 3;
}

// The seven-character serial of a fixed-width text record (after the business number).
bool SerialDigitsOrDots(const std::string &record, QString &serial)
{
    // Bytes 8 to 14 hold the serial, hence the minimum of 8 + 7 = 15. Latin-1 maps each byte to
    // one character, so the size test below counts bytes; a shorter record gives an empty serial
    // and false.
    serial = record.size() >= 15 ? QString::fromLatin1(record.data() + 8, 7) : QString();
    return serial.size() == 7 && IsDigitsOrDots(serial);
}

} // namespace

TdmAllPages::TdmAllPages(TComponent *owner) : TComponent(owner)
{
    SetName(QStringLiteral("dmAllPages"));
    if (dmAllPages == nullptr)
        dmAllPages = this;

    sfK01 = new TStructFile(this);
    sfK01->SetName(QStringLiteral("sfK01"));
    sfK01->BeginLoading();
    sfK01->SetBiDirection(false);
    sfK01->SetCacheUpdate(false);
    sfK01->SetFileRecordLength(700);
    sfK01->SetMinRecordLength(15);
    sfK01->SetFileReadMode(fmReadLine);
    sfK01->OnLoadingRecordWithBytes = [this](TStructFile *s, int lineNo, const QByteArray &bytes,
                                             bool &accept, bool &stop) {
        sfK01LoadingRecordWithBytes(s, lineNo, bytes, accept, stop);
    };

    srGarbage = NewRecordType(this, QStringLiteral("srGarbage"), QStringLiteral("Garbage.DFS"));
    srErrorLoading =
        NewRecordType(this, QStringLiteral("srErrorLoading"), QStringLiteral("ErrorLoading.DFS"));
    // Field and uniqueness checks are off for both collectors, since they take lines that fit no
    // card or failed to load, and repeated ones too.
    for (TStructRecord *collector : {srGarbage, srErrorLoading}) {
        collector->SetCheckFieldValue(false);
        collector->SetFetchUniqueError(false);
    }
    sfK01->SetLeakedRecord(srGarbage);
    sfK01->SetLoadingErrorRecord(srErrorLoading);

    VersionControl1 = new TVersionControl(this);
    VersionControl1->SetName(QStringLiteral("VersionControl1"));
    VersionControl1->BeginLoading();

    srPage13C1 = NewRecordType(this, QStringLiteral("srPage13C1"), QStringLiteral("Page13C1.DFS"));
    srPage13C1->SetStructFile(sfK01);
    srPage13C1->SetUnique(QStringLiteral("R_01;R_02;R_03"));
    srPage13C1->OnRecordFetchBytes = [this](TStructRecord *s, int lineNo, const QByteArray &bytes,
                                            bool &accept) {
        srPage13C1RecordFetchBytes(s, lineNo, bytes, accept);
    };
    srPage13C2 = NewRecordType(this, QStringLiteral("srPage13C2"), QStringLiteral("Page13C2.DFS"));
    srPage13C2->SetStructFile(sfK01);
    srPage13C2->OnRecordFetchBytes = [this](TStructRecord *s, int lineNo, const QByteArray &bytes,
                                            bool &accept) {
        srPage13C2RecordFetchBytes(s, lineNo, bytes, accept);
    };
    srPage13C3 = NewRecordType(this, QStringLiteral("srPage13C3"), QStringLiteral("Page13C3.DFS"));
    srPage13C3->SetStructFile(sfK01);
    srPage13C3->OnRecordFetchBytes = [this](TStructRecord *s, int lineNo, const QByteArray &bytes,
                                            bool &accept) {
        srPage13C3RecordFetchBytes(s, lineNo, bytes, accept);
    };

    // Called at this point, not later, because the creation order of the components is also the
    // order in which the loop below ends their loading.
    CreateEncrypt1();
    // XMLDoc: created by the update hand-off.

    srPage13C0 = NewRecordType(this, QStringLiteral("srPage13C0"), QStringLiteral("Page13C0.DFS"));
    srPage13C0->SetStructFile(sfK01);
    srPage13C0->OnRecordFetchBytes = [this](TStructRecord *s, int lineNo, const QByteArray &bytes,
                                            bool &accept) {
        srPage13C0RecordFetchBytes(s, lineNo, bytes, accept);
    };

    CreateTaxAddAndCBCEncrypt();

    // Not attached to sfK01, unlike the card records: no K01 line is offered to it, and Clear
    // leaves its rows in place.
    srError = NewRecordType(this, QStringLiteral("srError"), QStringLiteral("Error.DFS"));

    // The form is loaded: every component builds itself, in creation order. The catalogue's
    // rows carry no "|", so they are stored fixed-width as long as no separated record has
    // been decided on before them.
    ResetSeparatedRecordDecision();
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->EndLoading();
    dmAllPagesCreate();
}

TdmAllPages::~TdmAllPages()
{
    if (dmAllPages == this)
        dmAllPages = nullptr;
}

void TdmAllPages::dmAllPagesCreate()
{
    // The minor number is padded to two digits, so 3 and 7 give "307" while 3 and 12 give "312".
    ExecVersion = QString::number(VersionControl1->FileVersionMajor()) +
                  LeftPadStr(QString::number(VersionControl1->FileVersionMinor()), 2, QStringLiteral("0"));
    ServerVersion.clear();
}

void TdmAllPages::Clear()
{
    // Goes through the records attached to sfK01 rather than naming the cards. The fatal-error
    // flag, count and message keep their values.
    for (TStructRecord *record : sfK01->LinkRecord())
        record->Clear();
    srGarbage->Clear();
    srErrorLoading->Clear();
}

bool TdmAllPages::IsFatalErrorCode(const QString &code)
{
    // Scans from the first row and moves the catalogue's own cursor, which stays on the matching
    // row. The code must match exactly, blanks included, while the mark may be "y" or "Y".
    TXField *codeField = srError->FieldByName(QStringLiteral("R_01"));
    TXField *fatalField = srError->FieldByName(QStringLiteral("FATAL_ERROR"));
    for (srError->First(); !srError->Eof(); srError->Next()) {
        if (codeField->AsString() == code)
            return fatalField->AsString().toUpper() == QStringLiteral("Y");
    }
    return false;
}

QString TdmAllPages::GetErrorCodeText(const QString &code)
{
    TXField *codeField = srError->FieldByName(QStringLiteral("R_01"));
    TXField *textField = srError->FieldByName(QStringLiteral("R_02"));
    for (srError->First(); !srError->Eof(); srError->Next()) {
        if (codeField->AsString() == code)
            return textField->AsString();
    }
    ShowErrorMsg(QStringLiteral("找不到錯誤代碼"));
    return QString();
}

void TdmAllPages::sfK01LoadingRecordWithBytes(TStructFile *Sender, int LineNo,
                                              const QByteArray &CurrentRecord, bool &AcceptRecord,
                                              bool &ForceTerminate)
{
    Q_UNUSED(AcceptRecord); // every line is accepted and offered to the cards
    // A line that is not UTF-8 raises; the record file adds the file name. A file that was
    // validated as a whole is not validated again.
    if (!(Sender && Sender->DataIsUtf8()) && !IsWellFormedUtf8(CurrentRecord))
        plat::decodeUtf8Strict(CurrentRecord);

    SetWaitLineNo(LineNo);
    plat::pumpEvents();

    if (FatalErrorCount >= FatalLineLimit) {
        ForceTerminate = true;
        FatalErrorMessage += QStringLiteral("\r\n　　格式錯誤資料超過７０筆，以下資料行數不詳列！\r\n");
        return;
    }
    if (!HasMainBan(CurrentRecord)) {
        FatalErrorMessage += QStringLiteral("　第　") +
                             LeftPadStr(QString::number(LineNo), 4, QStringLiteral(" ")) +
                             QStringLiteral("　行【") + FMainBAN + TxtExt +
                             QStringLiteral("】檔案：「統一編號」資料與檔名不符，無法審核！\r\n");
        FatalError = true;
        ++FatalErrorCount;
    }
}

// Whether the business number of a line (UTF-8: the text before the first "|" when it holds
// two, else its first 8 characters) is FMainBAN. The bytes before the bar are compared with
// those of FMainBAN, which decode to the same text exactly when they are the same.
bool TdmAllPages::HasMainBan(const QByteArray &record)
{
    qsizetype bars = 0;
    const qsizetype bar = FindNthBar(record.constData(), record.size(), 1, bars);
    const bool separated =
        bar >= 0 && FindNthBar(record.constData() + bar + 1, record.size() - bar - 1, 1, bars) >= 0;
    if (!separated)
        return plat::decodeUtf8(record).left(8) == FMainBAN;
    if (!FMainBanKnown || FMainBanText != FMainBAN) {
        FMainBanKnown = true;
        FMainBanText = FMainBAN;
        FMainBanUtf8 = FMainBAN.toUtf8();
        FMainBanRoundTrips = plat::decodeUtf8(FMainBanUtf8) == FMainBAN;
    }
    if (!FMainBanRoundTrips) // no line decodes to a text that UTF-8 cannot hold
        return plat::decodeUtf8(QByteArrayView(record.constData(), bar)) == FMainBAN;
    return QByteArrayView(record.constData(), bar) == FMainBanUtf8;
}

void TdmAllPages::srPage13C0RecordFetchBytes(TStructRecord *, int, const QByteArray &CurrentRecord,
                                             bool &AcceptData)
{
    AcceptData = CardOfRecord(CurrentRecord) == 0;
}

void TdmAllPages::srPage13C1RecordFetchBytes(TStructRecord *, int, const QByteArray &CurrentRecord,
                                             bool &AcceptData)
{
    AcceptData = CardOfRecord(CurrentRecord) == 1;
}

void TdmAllPages::srPage13C2RecordFetchBytes(TStructRecord *, int, const QByteArray &CurrentRecord,
                                             bool &AcceptData)
{
    AcceptData = CardOfRecord(CurrentRecord) == 2;
}

// Takes what the other three leave, including lines with too few bars.
void TdmAllPages::srPage13C3RecordFetchBytes(TStructRecord *, int, const QByteArray &CurrentRecord,
                                             bool &AcceptData)
{
    AcceptData = CardOfRecord(CurrentRecord) == 3;
}

// Together with the next handler this splits records by serial: seven zeros here, other serials of
// digits or dots there. A record that is too short or has other characters in the serial is
// claimed by neither.
void TdmAllPages::srPage13C1_BAKRecordFetch(TStructRecord *, int, const std::string &CurrentRecord,
                                            bool &AcceptData)
{
    QString serial;
    AcceptData = SerialDigitsOrDots(CurrentRecord, serial) && serial == QStringLiteral("0000000");
}

void TdmAllPages::srPage13C2_BAKRecordFetch(TStructRecord *, int, const std::string &CurrentRecord,
                                            bool &AcceptData)
{
    QString serial;
    AcceptData = SerialDigitsOrDots(CurrentRecord, serial) && serial != QStringLiteral("0000000");
}
