/*
 * Prints a one-page receipt for a filed return. The constructor lays out the labels and lines,
 * SetHeading merely stores the values, and the labels receive them in qrbMainBeforePrint when the
 * band is about to print. One report object can therefore serve many receipts, provided SetHeading
 * runs before each printing. The tax office is looked up at that moment in a table shared through
 * dmAllPages; if that gives nothing, neutral captions are printed instead.
 */
#include "RptP05A4.h"

#include "DataParsing.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "TextCompat.h"

namespace {

const QString kFont = QStringLiteral("標楷體");
// One pixel at 96 per inch is 25.4 / 96 = about 0.265 mm, so a 3-pixel pen is about 0.79 mm wide.
constexpr double kPixelMm = 25.4 / 96.0;

QFont PointFont(int points)
{
    QFont font(kFont);
    font.setPointSize(points);
    return font;
}

// Callers choose the horizontal alignment only; the top alignment is added here. The label is
// created in the band, so the returned pointer is needed just for texts that change later.
plat::ReportLabel *Label(plat::ReportBand *band, QRectF mm, const QString &text, int points,
                         Qt::Alignment align = Qt::AlignLeft)
{
    auto *label = band->add<plat::ReportLabel>(mm);
    label->text = text;
    label->font = PointFont(points);
    label->alignment = align | Qt::AlignTop;
    return label;
}

plat::ReportShape *Shape(plat::ReportBand *band, QRectF mm, plat::ReportShape::Kind kind, double pixels = 1)
{
    auto *shape = band->add<plat::ReportShape>(mm);
    shape->kind = kind;
    shape->penWidthMm = pixels * kPixelMm;
    return shape;
}

} // namespace

TQRP05A4::TQRP05A4()
{
    title = QStringLiteral("申報成功收執聯");
    paper = QPageSize::A4;
    orientation = QPageLayout::Portrait;
    marginsMm = QMarginsF(10, 10, 10, 10);
    printIfEmpty = true;

    using K = plat::ReportShape;
    qrbMain = addBand(QStringLiteral("qrbMain"), 284.4);
    // The wording of both titles is a default that qrbMainBeforePrint replaces according to
    // FMediaTP.
    qrlTitle01 = Label(qrbMain, {4.0, 4.5, 180.4, 6.6}, QStringLiteral("年度營利事業投資人明細及分配盈餘表"),
                       18, Qt::AlignHCenter);
    qrlTitle04 = Label(qrbMain, {36.5, 13.0, 117.5, 5.3},
                       QStringLiteral("茲申報營利事業投資人明細及分配盈餘"), 14, Qt::AlignHCenter);
    qrlTitle08 = Label(qrbMain, {1.9, 21.7, 13.2, 5.3}, QStringLiteral("此致"), 14);
    qrsLine01 = Shape(qrbMain, {152.9, 21.7, 35.7, 14.3}, K::Rectangle, 3);
    qrlType = Label(qrbMain, {158.5, 25.9, 25.7, 7.1}, QStringLiteral("網路申報"), 16, Qt::AlignHCenter);
    qrlTitle09 = Label(qrbMain, {1.9, 28.6, 16.1, 5.3}, QStringLiteral("國稅局"), 14);
    qrlTitle09->autoSize = true;
    qrlTitleAddLabel = Label(qrbMain, {1.9, 35.5, 10.8, 5.3}, QStringLiteral("地址"), 14);
    qrlTitleAddLabel->autoSize = true;
    QRLabel1 =
        Label(qrbMain, {2.1, 42.3, 135.7, 3.7},
              QStringLiteral("(若當年度營所稅結算網路申報之轄區不同，報稅主機將配合更正轄區不另通知)"), 10);
    // Three verticals and five horizontals form a table of two columns and four rows. The lengths
    // are tied to each other: 53.2 + 58.5 = 111.7 meets the last rule at 111.4, and 2.1 + 117.2 =
    // 119.3 meets the last vertical at 119.1.
    for (double left : {2.1, 42.3, 119.1})
        Shape(qrbMain, {left, 53.2, 0, 58.5}, K::VerticalLine);
    for (double top : {53.2, 71.7, 84.9, 98.2, 111.4})
        Shape(qrbMain, {2.1, top, 117.2, 0}, K::HorizontalLine);
    QRLabel12 = Label(qrbMain, {4.0, 60.6, 36.8, 4.5}, QStringLiteral("營利事業名稱"), 12, Qt::AlignHCenter);
    qrlBusinessName = Label(qrbMain, {47.1, 57.1, 68.5, 10.6}, QString(), 12);
    QRLabel10 =
        Label(qrbMain, {4.0, 76.2, 36.8, 5.0}, QStringLiteral("營利事業統一編號 "), 12, Qt::AlignHCenter);
    qrlBAN = Label(qrbMain, {47.4, 76.2, 43.4, 5.0}, QString(), 12);
    QRLabel2 =
        Label(qrbMain, {4.0, 89.4, 36.8, 5.0}, QStringLiteral("結算申報檔案編號"), 12, Qt::AlignHCenter);
    qrlCheckNo = Label(qrbMain, {47.1, 89.4, 70.4, 5.8}, QString(), 12);
    QRLabel3 = Label(qrbMain, {4.0, 103.2, 36.8, 5.0}, QStringLiteral("申報件數"), 12, Qt::AlignHCenter);
    qrlDataCnt = Label(qrbMain, {47.1, 103.2, 43.4, 5.0}, QString(), 12);
    qrsLine04 = Shape(qrbMain, {124.9, 52.4, 55.3, 55.8}, K::Rectangle);
    qrlTitle10 =
        Label(qrbMain, {125.7, 54.5, 52.7, 4.5}, QStringLiteral("蓋  收  件  章  處"), 12, Qt::AlignHCenter);
    qrsLine05 = Shape(qrbMain, {124.9, 60.3, 55.6, 1.1}, K::HorizontalLine);
    QRLabel30 = Label(qrbMain, {128.1, 61.6, 49.7, 35.7}, QString(), 10);
    QRLabel30Frame = Shape(qrbMain, {128.1, 61.6, 49.7, 35.7}, K::Rectangle, 3);
    qrlR1 = Label(qrbMain, {132.0, 64.3, 42.9, 3.7}, QString(), 10, Qt::AlignHCenter);
    qrlR3 = Label(qrbMain, {131.0, 68.5, 45.0, 3.4}, QStringLiteral("營利事業所得稅電子申報收件章"), 9,
                  Qt::AlignHCenter);
    qrsSquare2 = Shape(qrbMain, {132.8, 72.2, 40.7, 18.3}, K::Rectangle, 5);
    qrlRDate = Label(qrbMain, {134.9, 76.2, 37.0, 3.7}, QStringLiteral("申報日期:"), 9);
    qrlRNo = Label(qrbMain, {134.9, 83.1, 37.0, 3.7}, QStringLiteral("時    間:"), 9);
    qrlR2 = Label(qrbMain, {132.6, 92.9, 41.8, 3.7}, QString(), 10, Qt::AlignHCenter);
    qrlChkNo = Label(qrbMain, {140.8, 100.0, 37.0, 3.7}, QString(), 9, Qt::AlignRight);
    qrlFlg_tms = Label(qrbMain, {138.9, 109.8, 29.6, 3.7}, QString(), 10, Qt::AlignHCenter);
    // The captured this requires the report to stay at its address as long as the band can print.
    qrbMain->beforePrint = [this](plat::ReportBand &band, bool &printBand) {
        qrbMainBeforePrint(band, printBand);
    };
}

TQRP05A4::~TQRP05A4() = default;

// Cuts by position and expects seven digits with a three-digit year: "1130521" becomes
// "113年05月21日". A shorter text raises no error, its missing parts just stay empty; an empty one
// gives "年月日".
QString ReceiptDateText(const QString &DataDate)
{
    return DataDate.mid(0, 3) + QStringLiteral("年") + DataDate.mid(3, 2) + QStringLiteral("月") +
           DataDate.mid(5, 2) + QStringLiteral("日");
}

// Expects six digits: "093005" becomes "09:30:05", and an empty text becomes "::".
QString ReceiptTimeText(const QString &DataTime)
{
    return DataTime.mid(0, 2) + QLatin1Char(':') + DataTime.mid(2, 2) + QLatin1Char(':') + DataTime.mid(4, 2);
}

// Overwrites every stored value, so nothing of the previous receipt remains. No label changes yet;
// of two calls before one printing, only the last shows.
void TQRP05A4::SetHeading(const QString &Security, const QString &DataDate, const QString &DataTime,
                          const QString &DataYr, const QString &Org, const QString &PFN, const QString &Corp,
                          const QString &Ban, const QString &MediaTP, const QString &Flgtms,
                          const QString &dataCnt)
{
    FSecurity = Security;
    FDateText = ReceiptDateText(DataDate);
    FTimeText = ReceiptTimeText(DataTime);
    FDataYr = DataYr;
    FOrg = Org;
    FPFN = PFN;
    FCorp = Corp;
    FBan = Ban;
    FMediaTP = MediaTP;
    FFlgtms = Flgtms;
    FDataCnt = dataCnt;
}

// Code is compared as the complete R_01 key. The three outputs are meaningful only when the result
// is true: without a match they keep the caller's values, and an error midway may have changed
// some of them.
bool LookupTaxOffice(const QString &Code, QString &Name, QString &Address, QString &Branch)
{
    // Without the table or a code the lookup ends before anything is loaded.
    if (!dmAllPages || !dmAllPages->mpTaxAdd || Code.isEmpty())
        return false;
    TMemoryParsing *table = dmAllPages->mpTaxAdd;
    bool found = false;
    try {
        dmAllPages->LoadTaxAddTable();
        if (table->Locate(QStringList{QStringLiteral("R_01")}, QStringList{Code}, true)) {
            Name = plat::trim(table->FieldByName(QStringLiteral("R_02"))->AsString());
            Address = plat::trim(table->FieldByName(QStringLiteral("R_03"))->AsString());
            Branch = plat::trim(table->FieldByName(QStringLiteral("R_04"))->AsString());
            found = true;
        }
    } catch (const Exception &) {
        // An office that cannot be read counts as not found, so the receipt still prints.
        found = false;
    }
    try {
        // Reached after a hit, a miss and a caught failure alike. The texts are already copied
        // out, so an Exception from closing is dropped and does not change the result.
        table->Close();
    } catch (const Exception &) {
    }
    return found;
}

void TQRP05A4::qrbMainBeforePrint(plat::ReportBand &, bool &)
{
    // "A01" and "K01" put the year in front: with "112" the title starts "112年度". Other values
    // restore the constructor's texts, so that titles of an earlier receipt do not remain.
    if (FMediaTP == QLatin1String("A01")) {
        qrlTitle01->text =
            FDataYr + QStringLiteral("年度公司股東（獨資資本主、合夥人）股份（股票、出資額）轉讓通報表");
        qrlTitle04->text = QStringLiteral("茲申報公司股東（獨資資本主、合夥人）股份（股票、出資額）轉讓明細");
    } else if (FMediaTP == QLatin1String("K01")) {
        qrlTitle01->text = FDataYr + QStringLiteral("年度營利事業投資人明細及分配盈餘表");
        qrlTitle04->text = QStringLiteral("茲申報營利事業投資人明細及分配盈餘");
    } else {
        qrlTitle01->text = QStringLiteral("年度營利事業投資人明細及分配盈餘表");
        qrlTitle04->text = QStringLiteral("茲申報營利事業投資人明細及分配盈餘");
    }
    qrlBusinessName->text = FCorp;
    qrlBAN->text = FBan;
    qrlCheckNo->text = FPFN;
    qrlDataCnt->text = FDataCnt;
    qrlRDate->text = QStringLiteral("申報日期:") + FDateText;
    qrlRNo->text = QStringLiteral("時    間:") + FTimeText;
    qrlChkNo->text = FSecurity;
    qrlFlg_tms->text = QStringLiteral("申報次數: ") + FFlgtms + QStringLiteral(" 次");

    // The report serves several receipts in a row: a receipt whose office is unknown must not
    // show the previous receipt's office.
    qrlR1->text.clear();
    qrlR2->text.clear();
    qrlTitle09->text = QStringLiteral("國稅局");
    qrlTitleAddLabel->text = QStringLiteral("地址");
    QString name, address, branch;
    // The heading takes name and branch joined, while the stamp shows them on separate lines. The
    // strings are used only on success, which leaves the captions set above standing otherwise.
    if (LookupTaxOffice(FOrg, name, address, branch)) {
        qrlTitle09->text = name + branch;
        qrlTitleAddLabel->text = address;
        qrlR1->text = name;
        qrlR2->text = branch;
    }
}
