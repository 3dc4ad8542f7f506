/*
 * Lays out a one-page label in the constructor and keeps pointers to the parts that change from
 * print to print. SetHeading fills in the business number and shows the tick for the chosen case;
 * the band's callback handles the year at print time. The case is read when SetHeading runs, so a
 * later change of the choice needs another call.
 */
#include "RptP03A4.h"

#include "MediaFormKit.h"
#include "RadioGroup.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "VerifyPrint.h"

using namespace mediaform;

TQRP03A4::TQRP03A4(const TVerifyPrinter *window) : FWindow(window)
{
    qrbMain = SetUpFormReport(*this, QStringLiteral("媒體外標籤"));
    plat::ReportBand *b = qrbMain;

    QRImage1 = AddStamp(b, 119.3, 25.1);
    QRShape1 = AddShape(b, plat::ReportShape::Rectangle, 64.8, 55.8, 60.1, 57.9);
    QRLabYR = AddLabel(b, 67.7, 56.6, 7.7, 3.7, QString());
    AddLabel(b, 76.2, 56.6, 7.7, 3.7, QStringLiteral("年度"));
    // The tick is a label of its own placed almost exactly over the box of the label below (67.5,
    // 61.1 against 67.7, 61.4). Hiding it leaves an empty box on the print.
    qrl1 = AddLabel(b, 67.5, 61.1, 3.7, 4.5, QStringLiteral("v"));
    qrl1->alignment = Qt::AlignHCenter | Qt::AlignTop;
    AddLabel(b, 67.7, 61.4, 27.8, 3.7, QStringLiteral("□結算申報書"));
    AddLabel(b, 97.1, 61.4, 27.0, 3.7, QStringLiteral("□投資人資料"));
    qrl2 = AddLabel(b, 67.5, 64.8, 3.7, 4.5, QStringLiteral("v"));
    qrl2->alignment = Qt::AlignHCenter | Qt::AlignTop;
    AddLabel(b, 67.7, 65.1, 27.8, 3.7, QStringLiteral("□決算申報書"));
    AddLabel(b, 97.1, 65.6, 27.0, 3.7, QStringLiteral("□清算申報書"));
    AddLabel(b, 67.5, 69.6, 27.8, 3.7, QStringLiteral("□集團主檔報告"));
    AddLabel(b, 97.1, 69.6, 27.0, 3.7, QStringLiteral("□國別報告"));
    AddLabel(b, 97.1, 73.0, 27.0, 3.7, QStringLiteral("□"));
    AddLabel(b, 67.5, 73.3, 27.8, 3.7, QStringLiteral("□附件檔"));
    AddHLine(b, 100.3, 75.9, 24.6, 0.8);
    AddHLine(b, 65.4, 78.8, 59.5, 0.3);
    AddLabel(b, 101.3, 82.0, 22.8, 3.7, QStringLiteral("共計  個檔案"));
    AddHLine(b, 108.5, 85.2, 3.4, 0.8);
    qrlCheckNo = AddLabel(b, 65.9, 86.3, 26.2, 3.7, QStringLiteral("收件/檔案編號:"));
    AddLabel(b, 65.9, 90.2, 16.9, 3.7, QStringLiteral("統一編號:"));
    qrlBAN = AddLabel(b, 84.9, 90.2, 38.4, 3.7, QString());
    qrlBAN->font = FormFont(QStringLiteral("細明體"), 10);
    qrlBusinessName = AddLabel(b, 89.2, 94.5, 35.5, 7.4, QString());
    qrlBusinessName->font = FormFont(QStringLiteral("標楷體"), 8);
    AddLabel(b, 65.6, 96.0, 24.3, 3.7, QStringLiteral("媒體遞送單位:"));
    AddLabel(b, 65.9, 102.1, 48.4, 3.7, QStringLiteral("序號:第　  片，總計:　  片"));
    AddLabel(b, 65.9, 105.8, 39.2, 3.7, QStringLiteral("產生日期:  年  月  日"));
    AddLabel(b, 65.9, 109.5, 37.3, 3.7, QStringLiteral("聯絡人:　　　  電話:"));

    // The callback captures this, so the report must outlive any printing of the band.
    qrbMain->beforePrint = [this](plat::ReportBand &band, bool &printBand) {
        qrbMainBeforePrint(band, printBand);
    };
}

TQRP03A4::~TQRP03A4() = default;

// A null card leaves the business number empty. Choices other than 0 and 1 show neither tick.
void TQRP03A4::SetHeading(TStructRecord *srPage13C1, bool)
{
    qrlBusinessName->text.clear();
    qrlBAN->text = srPage13C1 ? srPage13C1->FieldByName(QStringLiteral("R_01"))->Text() : QString();
    const int caseType = CaseType();
    qrl1->visible = caseType == 0;
    qrl2->visible = caseType == 1;
}

// The QPointer turns null when its window is destroyed; the program's window then takes over, and
// with no window at all the result is 0, the settlement tick.
int TQRP03A4::CaseType() const
{
    const TVerifyPrinter *window = FWindow ? FWindow.data() : VerifyPrinter;
    return window ? window->rgCaseType->ItemIndex() : 0;
}

void TQRP03A4::qrbMainBeforePrint(plat::ReportBand &, bool &)
{
    QRLabYR->text = TaxYear;
    QRLabYR->visible = false;
}
