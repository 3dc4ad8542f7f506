/*
 * Draws a one-band delivery slip and fills it from a record. The constructor places the fixed
 * frames, captions and empty data labels once; SetHeading then rewrites the variable texts and may
 * be called again for another slip. Just before the band prints, a hook picks font sizes for five
 * labels from the length of their current text, so SetHeading has to come before printing. The
 * office name comes from a table shared through dmAllPages, which is loaded and closed around each
 * lookup.
 */
#include "RptP04A4.h"

#include "DataParsing.h"
#include "DmPage.h"
#include "MediaFormKit.h"
#include "StructFile.h"
#include "TextCompat.h"

using namespace mediaform;

namespace {

// The record must not be null and must hold the field, since the result of FieldByName is used
// directly.
QString Field(TStructRecord *record, const char *name)
{
    return record->FieldByName(QString::fromLatin1(name))->Text();
}

// Closes the borrowed table on every way out of the scope, also when loading or reading throws.
// The Active test covers a load that failed before the table was open.
struct TableCloser
{
    TMemoryParsing *table;
    ~TableCloser()
    {
        if (table->Active())
            table->Close();
    }
};

// QString::size counts UTF-16 units, so a rare Chinese character outside the basic plane would
// count as two. Converting to UCS-4 counts it once, which keeps the font limits in FitLabel true
// to what is printed.
qsizetype CharCount(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

QString TaxOfficeName(const QString &countyCode, const QString &agencyCode)
{
    TMemoryParsing *table = dmAllPages->mpTaxAdd;
    // Declared before the load, so that a failing load is covered too. The returned text is built
    // before the closer runs, while the table is still open.
    TableCloser closer{table};
    dmAllPages->LoadTaxAddTable();
    // County "A" and agency "0512" give the key "A05". An agency code shorter than two characters
    // is taken whole.
    const QString key = countyCode + agencyCode.left(2);
    const QString r01 = QStringLiteral("R_01");
    // The found key is compared once more, so only an exact match counts whatever matching Locate
    // applies. The order matters: the field is read only after a hit.
    if (table->Locate({r01}, {key}, true) && !table->Eof() && table->GetText(r01) == key)
        return plat::trim(table->GetText(QStringLiteral("R_02"))) +
               plat::trim(table->GetText(QStringLiteral("R_04")));
    return QString();
}

TQRP04A4::TQRP04A4()
{
    qrbMain = SetUpFormReport(*this, QStringLiteral("媒體檔案遞送單"));
    plat::ReportBand *b = qrbMain;
    // This helper and the next return the label they change, so they can be wrapped around
    // AddLabel and around each other while the pointer is still stored.
    const auto centred = [](plat::ReportLabel *label) {
        label->alignment = Qt::AlignHCenter | Qt::AlignTop;
        return label;
    };
    const auto ming = [](plat::ReportLabel *label) {
        label->font = FormFont(QStringLiteral("細明體"), 10);
        return label;
    };

    // Frames and lines.
    AddShape(b, plat::ReportShape::Rectangle, 3.4, 2.1, 182.6, 221.5, kThreePixelPenMm);
    AddShape(b, plat::ReportShape::Rectangle, 43.9, 0.0, 88.9, 3.2);
    AddVLine(b, 43.1, 2.1, 9.3, kThreePixelPenMm);
    AddVLine(b, 133.1, 2.1, 9.3, kThreePixelPenMm);
    AddVLine(b, 27.8, 2.6, 221.2);
    // These columns end at 11.6 + 23.0 = 34.6, just past the rule at 34.4, so that no gap shows at
    // the joint.
    for (double left : {70.4, 89.4, 108.7, 119.9, 160.1, 170.1})
        AddVLine(b, left, 11.6, 23.0);
    AddVLine(b, 133.1, 11.9, 31.2);
    AddVLine(b, 107.4, 34.4, 23.0);
    AddVLine(b, 158.0, 34.4, 189.2);
    AddVLine(b, 64.0, 42.9, 14.6);
    for (double left : {66.9, 92.9, 125.4})
        AddVLine(b, left, 57.7, 110.1);
    AddVLine(b, 111.4, 168.0, 55.6);
    AddVLine(b, 46.6, 174.6, 25.4);
    AddVLine(b, 93.1, 174.6, 25.4);
    AddVLine(b, 66.9, 174.6, 49.2);

    AddHLine(b, 43.4, 11.1, 90.0, kThreePixelPenMm);
    AddHLine(b, 3.7, 11.4, 182.3);
    AddHLine(b, 4.0, 34.4, 182.3);
    AddHLine(b, 4.0, 42.9, 182.3);
    AddHLine(b, 3.7, 167.7, 182.3);
    AddHLine(b, 133.6, 20.1, 52.4);
    AddHLine(b, 4.0, 23.8, 105.0);
    AddHLine(b, 27.8, 50.3, 130.4);
    AddHLine(b, 3.7, 57.4, 154.5);
    AddHLine(b, 3.7, 64.0, 154.3);
    for (double top : {80.4, 88.4, 96.3, 104.2, 112.2, 128.1, 136.0, 143.9, 151.9, 159.8})
        AddHLine(b, 27.8, top, 130.2);
    // Drawn apart from the rows above because it runs on to the right frame, 27.8 + 158.0 = 185.8,
    // and separates the return reasons from the remarks. The other rows stop at 27.8 + 130.2 =
    // 158.0.
    AddHLine(b, 27.8, 120.1, 158.0);
    AddHLine(b, 4.0, 174.4, 107.7);
    AddHLine(b, 158.2, 174.4, 27.8);
    AddHLine(b, 27.8, 181.0, 83.9);
    AddHLine(b, 28.0, 200.0, 129.9);
    AddHLine(b, 28.0, 206.6, 129.9);

    // Captions and data labels.
    auto *title = centred(AddLabel(b, 44.7, 3.4, 87.6, 7.4, QStringLiteral("媒 體 檔 案 遞 送 單")));
    title->font = FormFont(QStringLiteral("標楷體"), 14, true);
    AddLabel(b, 5.3, 5.0, 22.5, 5.3, QStringLiteral("系 統 代 號"));
    AddLabel(b, 133.9, 5.0, 51.6, 5.3, QStringLiteral("遞送單編號"));
    qrlBusinessName = AddLabel(b, 28.3, 11.9, 41.5, 11.9, QString());
    AddLabel(b, 133.6, 13.5, 26.2, 5.3, QStringLiteral("送 貨 單 種 類"));
    AddLabel(b, 160.3, 13.5, 9.5, 5.3, QStringLiteral("年 度"));
    AddLabel(b, 170.4, 13.5, 15.1, 5.3, QStringLiteral("流 水 號"));
    AddLabel(b, 128.3, 15.9, 4.2, 11.9, QStringLiteral("年\n月\n日"));
    AddLabel(b, 8.2, 16.1, 17.7, 4.0, QStringLiteral("營利事業"));
    centred(AddLabel(b, 71.7, 16.1, 16.4, 4.0, QStringLiteral("統一編號")));
    qrlBAN = centred(ming(AddLabel(b, 90.0, 16.1, 18.5, 4.0, QString())));
    AddLabel(b, 110.6, 16.1, 8.7, 11.9, QStringLiteral("送件     日期"));
    centred(AddLabel(b, 133.6, 23.3, 26.2, 5.3, QStringLiteral("○A○B○C○D")));
    qrlTaxArea = AddLabel(b, 28.6, 25.4, 41.3, 8.5, QString());
    centred(AddLabel(b, 71.7, 27.5, 16.4, 4.0, QStringLiteral("稅籍編號")));
    qlLOSN = centred(ming(AddLabel(b, 90.0, 27.5, 18.5, 4.0, QString())));
    AddLabel(b, 5.0, 27.8, 22.5, 4.0, QStringLiteral("媒體收件單位"));
    AddLabel(b, 4.8, 37.3, 22.5, 4.0, QStringLiteral("資 料 區 分"));
    // The circle is part of the caption, so SetHeading replaces the whole text to fill it. A
    // change of wording here has to be made there as well.
    qulDataTP1 = AddLabel(b, 34.1, 37.3, 27.5, 4.0, QStringLiteral("○原始資料"));
    qulDataTP2 = AddLabel(b, 72.2, 37.3, 31.0, 4.0, QStringLiteral("○更正後資料"));
    AddLabel(b, 134.9, 37.3, 22.5, 4.0, QStringLiteral("原遞送單編號"));
    centred(AddLabel(b, 34.1, 45.0, 22.5, 4.0, QStringLiteral("形式")));
    AddLabel(b, 78.8, 45.0, 11.4, 4.0, QStringLiteral("資料碼"));
    centred(AddLabel(b, 128.1, 45.0, 10.3, 4.0, QStringLiteral("容 量")));
    AddLabel(b, 5.0, 48.7, 22.5, 5.3, QStringLiteral("媒體內容結構"));
    AddLabel(b, 158.8, 50.5, 26.2, 5.3, QStringLiteral("退  件  原  因"));
    AddLabel(b, 34.1, 52.4, 22.5, 4.0, QStringLiteral("○光碟片"));
    AddLabel(b, 77.8, 52.4, 15.6, 4.0, QStringLiteral("○ASCII"));
    AddLabel(b, 123.6, 52.4, 22.5, 4.0, QStringLiteral("○ MB/KB"));
    auto *reasons = AddLabel(
        b, 158.8, 57.4, 26.5, 59.8,
        QStringLiteral("○形式不符\n○資料碼不符\n○總件數不符\n○檔案內容不符\n○作業已完成\n○其他原因"));
    reasons->font = FormFont(QStringLiteral("標楷體"), 9);
    AddLabel(b, 6.3, 59.3, 19.1, 4.0, QStringLiteral("媒體外標籤"));
    centred(AddLabel(b, 31.8, 59.3, 23.8, 4.0, QStringLiteral("資 料 名 稱")));
    centred(AddLabel(b, 72.2, 59.3, 15.6, 4.0, QStringLiteral("資料年月")));
    centred(AddLabel(b, 97.4, 59.3, 23.8, 4.0, QStringLiteral("光碟編號")));
    centred(AddLabel(b, 134.9, 59.3, 14.0, 4.0, QStringLiteral("件  數")));
    qrlRpTitle = AddLabel(b, 28.8, 65.4, 37.6, 14.3, QString());
    qrlYR = centred(ming(AddLabel(b, 70.9, 70.9, 17.7, 4.0, QString())));
    qrlDataCnt = centred(ming(AddLabel(b, 126.5, 70.9, 31.2, 4.0, QString())));
    AddLabel(b, 11.6, 78.3, 15.3, 8.7, QStringLiteral("中英文合併檔"));
    // Here the box is a label of its own beside its caption, so SetHeading exchanges just the
    // mark.
    qrlLableMK1 = AddLabel(b, 5.6, 79.4, 5.3, 5.8, QStringLiteral("□"));
    AddLabel(b, 11.6, 101.6, 15.3, 11.1, QStringLiteral("中英文合併檔及申報書檔"));
    qrlLableMK2 = AddLabel(b, 5.6, 103.7, 5.3, 5.8, QStringLiteral("□"));
    centred(AddLabel(b, 159.0, 120.9, 26.2, 5.3, QStringLiteral("附         註")));
    AddLabel(b, 5.0, 168.5, 22.5, 5.3, QStringLiteral("中文內碼種類"));
    centred(AddLabel(b, 32.0, 168.5, 76.7, 5.3, QStringLiteral("送  件  單  位  業  務  負  責  人")));
    QRLabel38 = centred(AddLabel(b, 112.2, 168.5, 45.2, 5.3, QStringLiteral("共計　片　　　　　件")));
    centred(AddLabel(b, 159.0, 168.5, 26.2, 5.3, QStringLiteral("收件單位核章")));
    centred(AddLabel(b, 31.0, 175.2, 13.8, 5.3, QStringLiteral("組   室")));
    centred(AddLabel(b, 49.5, 175.2, 15.3, 4.8, QStringLiteral("姓    名")));
    AddLabel(b, 68.8, 175.2, 22.8, 4.8, QStringLiteral("資訊室操作人"));
    AddLabel(b, 99.5, 175.2, 8.7, 4.8, QStringLiteral("電話"));
    centred(AddLabel(b, 112.2, 175.2, 45.2, 5.3, QStringLiteral("給付總額　　　　　　　元")));
    AddLabel(b, 5.6, 175.4, 20.6, 32.5, QStringLiteral("UTF-8碼 "));
    centred(AddLabel(b, 112.2, 181.5, 45.2, 5.3, QStringLiteral("扣繳稅額　　　　　　　元")));
    qrlRoom = AddLabel(b, 28.6, 182.0, 17.7, 17.7, QString());
    qrlRecvName = AddLabel(b, 48.4, 182.0, 17.7, 18.0, QString());
    qrlOP = AddLabel(b, 68.3, 182.3, 24.1, 17.7, QString());
    qrlTel = AddLabel(b, 93.4, 182.0, 17.7, 16.9, QString());
    centred(AddLabel(b, 112.2, 187.6, 45.2, 5.3, QStringLiteral("股利金額　　　　　　　元")));
    centred(AddLabel(b, 31.0, 200.8, 33.3, 5.3, QStringLiteral("地          址")));
    centred(AddLabel(b, 72.8, 200.8, 33.3, 5.3, QStringLiteral("傳  真  電  話")));
    centred(AddLabel(b, 118.8, 200.8, 33.3, 5.3, QStringLiteral("注意事項：")));
    qrlAddr = AddLabel(b, 28.8, 207.4, 37.0, 15.3, QString());
    // Holds only until printing, when qrlAddrPrint sets 10, 8 or 6 points by length.
    qrlAddr->font = FormFont(QStringLiteral("標楷體"), 8);
    qrlFax = AddLabel(b, 67.5, 207.4, 43.4, 15.3, QString());
    AddLabel(b, 112.4, 209.3, 45.2, 10.8,
             QStringLiteral("凡因檔案無法處理退回媒體 者，請重新錄製檔案，於期 限屆滿前更正移送。"));
    AddLabel(b, 4.2, 227.0, 84.7, 16.7,
             QStringLiteral("第一聯：送件聯（收件單位留存）\n第二聯：回執聯\n第三聯：存根聯"));
    QRImage1 = AddStamp(b, 74.3, 65.9);

    // The labels' own texts are passed by reference, so trimming in FitLabel changes what is
    // printed. The hook captures this, so the report must stay alive at the same address until
    // printing is over.
    qrbMain->beforePrint = [this](plat::ReportBand &, bool &) {
        qrlBusinessNamePrint(qrlBusinessName->text);
        qrlOPPrint(qrlOP->text);
        qrlRecvNamePrint(qrlRecvName->text);
        qrlRoomPrint(qrlRoom->text);
        qrlAddrPrint(qrlAddr->text);
    };
}

TQRP04A4::~TQRP04A4() = default;

void TQRP04A4::SetHeading(TStructRecord *srPageInput, bool flgInupt, const QString &RPTitle,
                          const QString &DataCnt, const QString &YR)
{
    // Without this, a slip filled with flgInupt false would still show the sender of the previous
    // one, because the A_ fields are then not read. qrlBAN and QRLabel38 are left out, as both are
    // overwritten below in either case.
    for (plat::ReportLabel *label : {qrlBusinessName, qlLOSN, qrlTaxArea, qrlRpTitle, qrlYR, qrlDataCnt,
                                     qrlRoom, qrlRecvName, qrlOP, qrlTel, qrlAddr, qrlFax})
        label->text.clear();
    qulDataTP1->text = QStringLiteral("○原始資料");
    qulDataTP2->text = QStringLiteral("○更正後資料");
    qrlLableMK1->text = QStringLiteral("□");
    qrlLableMK2->text = QStringLiteral("□");

    qrlBAN->text = Field(srPageInput, "R_01");
    if (flgInupt) {
        qrlBusinessName->text = Field(srPageInput, "A_01");
        const QString dataKind = Field(srPageInput, "A_04");
        // The comparison is with the exact text: "1" fills the first circle, "2" the second, and
        // any other value, " 1" included, leaves both open.
        if (dataKind == QLatin1String("1"))
            qulDataTP1->text = QStringLiteral("●原始資料");
        else if (dataKind == QLatin1String("2"))
            qulDataTP2->text = QStringLiteral("●更正後資料");
        const QString labelKind = Field(srPageInput, "A_05");
        if (labelKind == QLatin1String("1"))
            qrlLableMK1->text = QStringLiteral("■");
        else if (labelKind == QLatin1String("2"))
            qrlLableMK2->text = QStringLiteral("■");
        qrlTaxArea->text = TaxOfficeName(Field(srPageInput, "A_02"), Field(srPageInput, "A_03"));
        qrlRoom->text = Field(srPageInput, "A_06");
        qrlRecvName->text = Field(srPageInput, "A_07");
        qrlOP->text = Field(srPageInput, "A_08");
        qrlTel->text = Field(srPageInput, "A_09");
        qrlAddr->text = Field(srPageInput, "A_10");
        qrlFax->text = Field(srPageInput, "A_11");
    }
    qrlRpTitle->text = RPTitle;
    qrlYR->text = YR;
    qrlDataCnt->text = DataCnt;
    // The disc count is fixed at 1; a DataCnt of "25" gives "共計 1 片 25 件".
    QRLabel38->text = QStringLiteral("共計 1 片 ") + DataCnt + QStringLiteral(" 件");
}

// Sets the point size from the character count, both limits inclusive: with 33 and 52, a text of
// 33 characters gets 10 points, 34 to 52 get 8, and 53 or more get 6. tenPtMax must not exceed
// eightPtMax. The size is set on every call, so a short text after a long one returns to 10. Value
// is trimmed in place, but the label's text follows only if the caller passed that very string.
void TQRP04A4::FitLabel(plat::ReportLabel *label, QString &Value, bool trimmed, int tenPtMax, int eightPtMax)
{
    if (trimmed)
        Value = plat::trim(Value);
    const qsizetype length = CharCount(Value);
    label->font.setPointSize(length <= tenPtMax ? 10 : length <= eightPtMax ? 8 : 6);
}

void TQRP04A4::qrlBusinessNamePrint(QString &Value)
{
    FitLabel(qrlBusinessName, Value, true, 33, 52);
}
void TQRP04A4::qrlOPPrint(QString &Value)
{
    // The limits go with this label's box, 24.1 mm wide; the 17.7 mm boxes of qrlRecvName and
    // qrlRoom use 20 and 30. Resizing a box in the constructor calls for new limits.
    FitLabel(qrlOP, Value, true, 30, 42);
}
void TQRP04A4::qrlRecvNamePrint(QString &Value)
{
    FitLabel(qrlRecvName, Value, true, 20, 30);
}
void TQRP04A4::qrlRoomPrint(QString &Value)
{
    FitLabel(qrlRoom, Value, true, 20, 30);
}
void TQRP04A4::qrlAddrPrint(QString &Value)
{
    // The address stays untrimmed, so spaces at either end count towards 36 and 55.
    FitLabel(qrlAddr, Value, false, 36, 55);
}
