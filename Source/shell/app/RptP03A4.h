#pragma once

#include "ReportPages.h"

#include <QPointer>

class TStructRecord;
class TVerifyPrinter;

// The media outer label ("媒體外標籤"): one A4 page with the label's frame, its boxes, the
// business number of card 01 and the tick of the case type.
class TQRP03A4 final : public plat::Report
{
public:
    // The case type comes from the print window's case-type choice (rgCaseType): window's, or
    // the program's print window when none is given.
    explicit TQRP03A4(const TVerifyPrinter *window = nullptr);
    ~TQRP03A4() override;

    // Fills the label from card 01 and the case type (0 settlement case, 1 final-settlement
    // case); fPrint has no effect.
    void SetHeading(TStructRecord *srPage13C1, bool fPrint);
    // The year place before "年度" receives TaxYear and is left out of the print.
    void qrbMainBeforePrint(plat::ReportBand &Sender, bool &PrintBand);

    plat::ReportBand *qrbMain = nullptr;
    plat::ReportImage *QRImage1 = nullptr;
    plat::ReportShape *QRShape1 = nullptr;
    plat::ReportLabel *QRLabYR = nullptr;
    plat::ReportLabel *qrl1 = nullptr;
    plat::ReportLabel *qrl2 = nullptr;
    plat::ReportLabel *qrlCheckNo = nullptr;
    plat::ReportLabel *qrlBAN = nullptr;
    plat::ReportLabel *qrlBusinessName = nullptr;

private:
    int CaseType() const;

    QPointer<const TVerifyPrinter> FWindow;
};
