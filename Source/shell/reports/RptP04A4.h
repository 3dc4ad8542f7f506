#pragma once

#include "ReportPages.h"

class TStructRecord;

// The media file delivery slip ("媒體檔案遞送單"): one A4 page of frames and captions with the
// sender's data of card 00, the tax office, the schedule name, the year and the record count.
class TQRP04A4 final : public plat::Report
{
public:
    TQRP04A4();
    ~TQRP04A4() override;

    // Fills the slip. srPageInput is card 00 with flgInupt true, or card 01 with flgInupt false
    // (only its business number is used). Every data caption and mark is set afresh. The tax
    // office comes from TaxAdd.dat of the program folder, deciphered in memory; a table that
    // cannot be read raises, a key that is not found leaves the office empty.
    void SetHeading(TStructRecord *srPageInput, bool flgInupt, const QString &RPTitle, const QString &DataCnt,
                    const QString &YR);

    // Font fitting just before printing: the value (trimmed, except the address) and the font
    // size by its length in characters.
    void qrlBusinessNamePrint(QString &Value);
    void qrlOPPrint(QString &Value);
    void qrlRecvNamePrint(QString &Value);
    void qrlRoomPrint(QString &Value);
    void qrlAddrPrint(QString &Value);

    plat::ReportBand *qrbMain = nullptr;
    plat::ReportImage *QRImage1 = nullptr;
    plat::ReportLabel *qrlBusinessName = nullptr;
    plat::ReportLabel *qrlBAN = nullptr;
    plat::ReportLabel *qrlTaxArea = nullptr;
    plat::ReportLabel *qlLOSN = nullptr;
    plat::ReportLabel *qulDataTP1 = nullptr;
    plat::ReportLabel *qulDataTP2 = nullptr;
    plat::ReportLabel *qrlRpTitle = nullptr;
    plat::ReportLabel *qrlYR = nullptr;
    plat::ReportLabel *qrlDataCnt = nullptr;
    plat::ReportLabel *qrlLableMK1 = nullptr;
    plat::ReportLabel *qrlLableMK2 = nullptr;
    plat::ReportLabel *QRLabel38 = nullptr;
    plat::ReportLabel *qrlRoom = nullptr;
    plat::ReportLabel *qrlRecvName = nullptr;
    plat::ReportLabel *qrlOP = nullptr;
    plat::ReportLabel *qrlTel = nullptr;
    plat::ReportLabel *qrlAddr = nullptr;
    plat::ReportLabel *qrlFax = nullptr;

private:
    void FitLabel(plat::ReportLabel *label, QString &Value, bool trimmed, int tenPtMax, int eightPtMax);
};

// The tax office of a county or city code and an agency code: the trimmed office name followed
// by the trimmed branch name of the key A_02 + the first two characters of A_03, or empty when
// the key is not in the table. Loads the table from TaxAdd.dat and closes it again.
QString TaxOfficeName(const QString &countyCode, const QString &agencyCode);
