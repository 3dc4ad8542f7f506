#pragma once

#include "ReportPages.h"

#include <QString>

// The filing receipt: one A4 page with the schedule's title, the business, the filing's check
// number and record count, and the receipt-stamp box with the tax office, the filing date and
// time, the security code and the filing count.
class TQRP05A4 final : public plat::Report
{
public:
    TQRP05A4();
    ~TQRP05A4() override;

    // Stores the values for the band event. DataDate is ROC yyymmdd, DataTime hhmmss.
    void SetHeading(const QString &Security, const QString &DataDate, const QString &DataTime,
                    const QString &DataYr, const QString &Org, const QString &PFN, const QString &Corp,
                    const QString &Ban, const QString &MediaTP, const QString &Flgtms,
                    const QString &dataCnt);
    void qrbMainBeforePrint(plat::ReportBand &Sender, bool &PrintBand);

    plat::ReportBand *qrbMain = nullptr;
    plat::ReportLabel *qrlTitle01 = nullptr, *qrlTitle04 = nullptr, *qrlTitle08 = nullptr;
    plat::ReportLabel *qrlType = nullptr, *qrlTitle09 = nullptr, *qrlTitleAddLabel = nullptr;
    plat::ReportLabel *QRLabel1 = nullptr, *QRLabel12 = nullptr, *qrlBusinessName = nullptr;
    plat::ReportLabel *QRLabel10 = nullptr, *qrlBAN = nullptr, *QRLabel2 = nullptr, *qrlCheckNo = nullptr;
    plat::ReportLabel *QRLabel3 = nullptr, *qrlDataCnt = nullptr, *qrlTitle10 = nullptr;
    plat::ReportLabel *QRLabel30 = nullptr, *qrlR1 = nullptr, *qrlR3 = nullptr, *qrlRDate = nullptr;
    plat::ReportLabel *qrlRNo = nullptr, *qrlR2 = nullptr, *qrlChkNo = nullptr, *qrlFlg_tms = nullptr;
    plat::ReportShape *qrsLine01 = nullptr, *qrsLine04 = nullptr, *qrsLine05 = nullptr;
    plat::ReportShape *qrsSquare2 = nullptr, *QRLabel30Frame = nullptr;

    // The values of the last SetHeading.
    QString FBan, FCorp, FOrg, FPFN, FDataYr, FMediaTP, FDateText, FTimeText, FSecurity, FFlgtms, FDataCnt;
};

// The tax office of a code from the tax-office table: name (R_02), address (R_03) and branch
// (R_04), trimmed. False when the table cannot be read or holds no such office.
bool LookupTaxOffice(const QString &Code, QString &Name, QString &Address, QString &Branch);
// "114年05月31日" from "1140531", "09:30:05" from "093005".
QString ReceiptDateText(const QString &DataDate);
QString ReceiptTimeText(const QString &DataTime);
