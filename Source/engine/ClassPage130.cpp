#include "ClassPage130.h"
#include "Progress.h"

#include "DmPage.h"
#include "IdCheck.h"
#include "Int128.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <array>
#include <limits>
#include <vector>

namespace {

const QString Blank = QStringLiteral(" ");
const QString CRLF = QStringLiteral("\r\n");
const QString SevenIdeographicBlanks = QStringLiteral("　　　　　　　");

QString Fmt(const QString &pattern, std::initializer_list<plat::FormatArg> args)
{
    return plat::format(pattern, args);
}

// Amounts are whole numbers; both sides scaled by 10,000 they count as equal when they
// differ by at most 10 whole units. Exact in 128 bits, so no sum can wrap.
bool WithinTolerance(Int128 a, Int128 b)
{
    // 1,000 against 1,010 passes, against 1,011 it fails. The order of the two arguments makes no
    // difference.
    const Int128 diff = a - b;
    return (diff < 0 ? -diff : diff) <= Int128(10);
}

QString Int128Digits(Int128 value)
{
    // Negating in the unsigned type keeps the most negative value from overflowing. The loop runs
    // at least once, so zero gives "0".
    UInt128 magnitude = value < 0 ? UInt128(0) - UInt128(value) : UInt128(value);
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

// "%.2n" of a whole number with "," between thousands and "." before the decimals,
// whatever the machine's locale.
QString FormatAmount2n(Int128 value)
{
    const QString digits = Int128Digits(value);
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes where the digits still to come are a multiple of three: 1234567 gets one
        // before its second and fifth digits and becomes 1,234,567.00.
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    return (value < 0 ? QStringLiteral("-") : QString()) + grouped + QStringLiteral(".00");
}

// Fields of a record type looked up once per walk; the field objects are reloaded in
// place when the cursor moves.
TXField *F(TStructRecord *rec, const char16_t *name)
{
    return rec->FieldByName(QString::fromUtf16(name));
}

struct AmountField
{
    const char16_t *name;
    const char16_t *label; // card-01 letter or card-03 label
    bool mayBeNegative;
};

// The order matters. VerifyCard01 takes the first entry as the total, adds the next ten and
// subtracts the last, and the table of rule 1301 prints the values in this same sequence.
const std::array<AmountField, 12> Card01Amounts = {{
    {u"A_01", u"A", false},
    {u"A_02", u"B", false},
    {u"A_03", u"C", false},
    {u"A_04", u"D", false},
    {u"A_05", u"M", false},
    {u"A_06", u"F", false},
    {u"A_07", u"G", false},
    {u"A_08", u"I", false},
    {u"A_09", u"K", false},
    {u"A_10", u"L", false},
    {u"A_11", u"J", false},
    {u"A_12", u"H", false},
}};

// C3FieldLabels without the entries that the amount rules skip (A_17, A_20, A_21).
const std::array<AmountField, 17> Card03Amounts = {{
    {u"A_05", u"技術或智慧財產權作價投資金額_非緩課(13)", true},
    {u"A_06", u"技術或智慧財產權作價以外投資金額(15)", true},
    {u"A_07", u"投資額(4)_合計", true},
    {u"A_08", u"現金股利(5)", true},
    {u"A_09", u"股票股利非緩課(6)", false},
    {u"A_10", u"股票股利緩課(7)", false},
    {u"A_11", u"法定（特別）盈餘公積配股金額現金（8）", false},
    {u"A_12", u"法定（特別）盈餘公積配股金額股票（9）", false},
    {u"A_13", u"資本公積配股金頧(10)", false},
    {u"A_14", u"獨資、合夥組織之扣繳稅額(16)", false},
    {u"A_15", u"分配86年以前股利給付總額(12)", false},
    {u"A_16", u"技術或智慧財產權作價投資金額_緩課(14)", true},
    {u"A_18", u"資本公積發給現金--不具出資額性質(17)", false},
    {u"A_19", u"資本公積發給現金--具出資額性資(18)", false},
    {u"A_22", u"持有股份數(21)", false},
    {u"A_23", u"獨資、合夥組織之房屋、土地交易所得額(22)", true},
    {u"A_24", u"應分配盈餘減除房屋、土地交易所得額後之餘額(23)=(5)-(22)", true},
}};

// The older rule set's 15-entry table for A_05 to A_19 without A_17; no field may be negative.
const std::array<AmountField, 14> Card03AmountsOlder = {{
    {u"A_05", u"技術作價投資金額_非緩課(13)", false},
    {u"A_06", u"技術作價投資金額_緩課(14)", false},
    {u"A_07", u"技術作價以外投資金額(15)", false},
    {u"A_08", u"投資額(4)_合計", false},
    {u"A_09", u"現金股利(5)", false},
    {u"A_10", u"股票股利非緩課(6)", false},
    {u"A_11", u"股票股利緩課(7)", false},
    {u"A_12", u"法定（特別）盈餘公積配股金額現金（8）", false},
    {u"A_13", u"法定（特別）盈餘公積配股金額股票（9）", false},
    {u"A_14", u"資本公積配股金頧(10)", false},
    {u"A_15", u"可扣抵稅額(11)", false},
    {u"A_16", u"分配86年以前股利給付總額(12)", false},
    {u"A_18", u"資本公積發給現金--不具出資額性質(17)", false},
    {u"A_19", u"資本公積發給現金--具出資額性資(18)", false},
}};

// The trimmed part of a text, without a copy.
QStringView TrimmedView(QStringView text)
{
    // Blank means a code up to 32, so an ideographic space stays. The view points into the
    // caller's text, which must outlive it.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

bool IsEmptyTrimmed(const QString &text)
{
    return TrimmedView(text).isEmpty();
}

// The rules read a field's value from its stored bytes wherever a test looks only at digits,
// signs, blanks or ASCII: the blanks that pad a value and everything such a test accepts are
// ASCII, and a character outside ASCII is bytes of 0x80 and above, so the test of the bytes
// gives the verdict of the test of AsString. The texts of a finding come from the field as
// before.
QByteArrayView TrimmedUtf8(const TXField *field)
{
    return TrimmedUtf8(field->Utf8());
}

bool HasNonAsciiByte(QByteArrayView bytes)
{
    return !IsAsciiBytes(bytes);
}

bool HasNonDigitByte(QByteArrayView bytes)
{
    for (const char b : bytes)
        if (b < '0' || b > '9')
            return true;
    return false;
}

// plat::strToIntDef(field->AsString(), 0): a value shorter than the field reads with the
// blanks that pad it, which end the number before the text does (0); a character outside
// ASCII ends it as well.
int PaddedStrToIntDef(const TXField *field)
{
    const QByteArrayView bytes = field->Utf8();
    if (bytes.size() < field->DataLen() || HasNonAsciiByte(bytes))
        return 0;
    int errorPos = 0;
    const qint64 v = plat::valInt64(bytes, &errorPos);
    if (errorPos != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return 0;
    return int(v);
}

// The record's line number as the findings show it, made for the record's first finding.
class TLineText
{
public:
    explicit TLineText(TXField *field) : FField(field) {}
    void Next() { FMade = false; }
    const QString &operator()()
    {
        if (!FMade) {
            FText = FField->Text();
            FMade = true;
        }
        return FText;
    }

private:
    TXField *FField;
    QString FText;
    bool FMade = false;
};

// The detail text of a rule: its opening, then one line per offending record, kept as the
// record's values and formatted only when the list is shown, saved or printed.
class TDetail
{
public:
    explicit TDetail(const QString &opening) : FDetail(std::make_shared<TErrDetail>())
    {
        FDetail->AddText(opening);
    }
    TDetail &operator+=(const QString &line)
    {
        FDetail->AddText(line);
        return *this;
    }
    void Add(const TTextPattern &pattern, std::initializer_list<TPatternArg> args)
    {
        FDetail->Add(pattern, args);
    }
    bool isEmpty() const { return FDetail->PieceCount() == 1; }
    PErrDetail Take(const QString &closing)
    {
        FDetail->AddText(closing);
        return std::move(FDetail);
    }

private:
    std::shared_ptr<TErrDetail> FDetail;
};

// The lines of the details, by rule.
const QString AmountHead01 = QStringLiteral("%13s 第%7s行 ,１卡 欄位代號〔%1s〕");
const QString AmountHead03 = QStringLiteral("%13s 第%7s行 ,３卡〔%-21s〕");
const QString AmountBad = QStringLiteral("【%13s】 金額欄位格式錯誤\r\n");
const QString AmountOverpunch = QStringLiteral("【%13s】 負數形態表示錯誤\r\n");
const QString AmountNegative = QStringLiteral("【%22s】 金額欄不得為負值\r\n");
const QString AmountBlank = QStringLiteral("【%22s】 金額欄不得為空白\r\n");
const TTextPattern Bad01(AmountHead01 + AmountBad), Bad03(AmountHead03 + AmountBad);
const TTextPattern Overpunch01(AmountHead01 + AmountOverpunch), Overpunch03(AmountHead03 + AmountOverpunch);
const TTextPattern Negative01(AmountHead01 + AmountNegative), Negative03(AmountHead03 + AmountNegative);
const TTextPattern Blank01(AmountHead01 + AmountBlank), Blank03(AmountHead03 + AmountBlank);
const TTextPattern C4Flag(SevenIdeographicBlanks +
                          QStringLiteral("第 %s 行 是否需填C4註記需為Y,N或空白︰【%s】\r\n"));
const TTextPattern FormYear(SevenIdeographicBlanks +
                            QStringLiteral("第 %s 行  營所稅申報書表年度︰【%s】\r\n"));
const TTextPattern ApprovalDate(QStringLiteral("%13s 第%4s行 ,２卡 核准日期  ：【%7s】 資料不正確\r\n"));
const TTextPattern CompletionDate(QStringLiteral("%13s 第%4s行 ,２卡 預計完工日：【%7s】 資料不正確\r\n"));
const TTextPattern IdBlankOlder(QStringLiteral("%13s 第%7s行 ,３卡 統一編號(2)：【%22s】 欄位空白\r\n"));
const TTextPattern
    IdNotAscii(QStringLiteral("%13s 第%7s行 ,４卡 統一編號(2)：【%22s】 格式錯誤(不可有全型或中文字)\r\n"));
const TTextPattern
    BirthYear(QStringLiteral("%13s 第%4s行 ,３卡 出生年度：【%3s】 資料不正確（年度3位）\r\n"));
const TTextPattern CountryCode(
    QStringLiteral("%13s 第%7s行 ,３卡 居住地國或地區代碼(19)：【%2s】 格式錯誤(不可有全型或中文字)\r\n"));
const TTextPattern TaxIdNumber(
    QStringLiteral("%13s 第%7s行 ,３卡 稅務識別碼(TIN)(20)：【%30s】 格式錯誤(不可有全型或中文字)\r\n"));
const TTextPattern IdCheckDigits(QStringLiteral("\r\n%13s 證號: %13s 證號註記:%13s"));
const TTextPattern NoAmounts(QStringLiteral("%13s 第%7s行 ,投資人(股東)之金額資料不得全為零或空白\r\n"));
const TTextPattern BusinessNo(QStringLiteral("%13s 第%7s行 ,【統一編號】:%s      邏輯檢查不正確\r\n"));
const TTextPattern
    BirthAfterYear(QStringLiteral("%13s 第%4s行 ,３卡 出生年  ：【%3s】 不得大於申報資料年度\r\n"));

// Rule 1310's lines, with the amounts 22 characters wide in the older rule set, 23 otherwise.
QString InvestmentTotalPattern(const QString &w)
{
    return QStringLiteral("\r\n%13s 第%7s行【投資額合計(4)】:") + w + QStringLiteral(" %3s【投資額(13)】:") +
           w + QStringLiteral(" %3s【投資額(14)】:") + w + QStringLiteral("\r\n%13s 【投資額(15)   】:") + w +
           QStringLiteral("\r\n");
}
const TTextPattern InvestmentTotal(InvestmentTotalPattern(QStringLiteral("%23s")));
const TTextPattern InvestmentTotalOlder(InvestmentTotalPattern(QStringLiteral("%22s")));

// The amount tests of rule 1309 for one field; card 01 shows a letter, card 03 a label. The
// line's head is formatted only for a field that fails a test.
void CheckAmount(TDetail &acc, TLineText &line, TXField *field, const QString &label, bool card01,
                 bool mayBeNegative)
{
    // Most amounts are plain whole numbers, which pass every test but the sign.
    const QByteArrayView t = TrimmedUtf8(field);
    const qsizetype digitsFrom = t.startsWith('-') ? 1 : 0;
    const bool plain = t.size() > digitsFrom && !HasNonDigitByte(t.sliced(digitsFrom));
    if (plain && (mayBeNegative || digitsFrom == 0 || field->AsNumber() >= 0))
        return;
    const QString s = field->AsString();
    const bool bad = IsBadAmountText(s);
    const bool overpunch = HasOverpunchSign(s);
    // AsNumber reads the trimmed text, so only a text that starts with "-" can be negative.
    const bool negative = !mayBeNegative && digitsFrom == 1 && field->AsNumber() < 0;
    const bool blank = IsBlankField(s);
    if (!bad && !overpunch && !negative && !blank)
        return;
    if (bad)
        acc.Add(card01 ? Bad01 : Bad03, {Blank, line(), label, s});
    if (overpunch)
        acc.Add(card01 ? Overpunch01 : Overpunch03, {Blank, line(), label, s});
    if (negative)
        acc.Add(card01 ? Negative01 : Negative03, {Blank, line(), label, field->Text()});
    if (blank)
        acc.Add(card01 ? Blank01 : Blank03, {Blank, line(), label, field->Text()});
}

} // namespace

// The accumulators of one verification, one per rule, filled in record order.
struct TZEL_Page130::RuleTexts
{
    // r1302 opens without a line end because each of its lines begins with one; the lines of the
    // others end with one.
    TDetail r1309{Blank + CRLF}, r1307{Blank + CRLF}, r1302{Blank}, r1305{Blank + CRLF}, r1308{Blank + CRLF},
        r1310{Blank + CRLF}, r1311{Blank + CRLF};
    // Plain texts for rules that are reported at most once per verification; empty means no
    // finding.
    QString r1301, r1303, r1332;
    bool card03Missing = false;
    bool card01Present = false;
    bool card03HadRecords = false;
    QString c1A01; // AsString of card 01's A_01 (first record)
    qint64 c1A01Number = 0;
    QString c1R03; // AsString of card 01's R_03 (first record)
};

TZEL_Page130::TZEL_Page130() : FError(std::make_unique<TError>()) {}

TZEL_Page130::~TZEL_Page130() = default;

void TZEL_Page130::Clear()
{
    FError->Clear();
}

void TZEL_Page130::SetData(TStructRecord *Page130C1, TStructRecord *Page130C2, TStructRecord *Page130C3)
{
    // The complaints gathered by C1Find and C3Find belong to the earlier records.
    NoFindString.clear();
    // Only the pointers are kept, so the records must live as long as this page is used with them.
    // A null one makes both Verify methods return without a finding.
    FPage130C1 = Page130C1;
    FPage130C2 = Page130C2;
    FPage130C3 = Page130C3;
    FDetailCount = Page130C3 != nullptr ? Page130C3->Count() : 0;
}

void TZEL_Page130::Verify()
{
    if (FPage130C1 == nullptr || FPage130C2 == nullptr || FPage130C3 == nullptr)
        return;
    // Nothing on the three cards is not an error. If just card 03 is empty, the check goes on and
    // ends in rule 1304.
    if (FPage130C1->Count() == 0 && FPage130C2->Count() == 0 && FPage130C3->Count() == 0)
        return;
    RuleTexts r;
    // Card 01 comes first because VerifyCard03 compares its investment sum with the A_01 stored
    // here. Rule 1309 also collects its lines from the three cards in this order.
    VerifyCard01(r, false);
    VerifyCard02(r);
    VerifyCard03(r, false);
    AddEntries(r, false);
}

void TZEL_Page130::Verify(const QString &Declaration)
{
    // The value plays no part; calling this overload is what selects the older rule set.
    Q_UNUSED(Declaration);
    if (FPage130C1 == nullptr || FPage130C2 == nullptr || FPage130C3 == nullptr)
        return;
    if (FPage130C1->Count() == 0 && FPage130C2->Count() == 0 && FPage130C3->Count() == 0)
        return;
    RuleTexts r;
    VerifyCard01(r, true);
    VerifyCard02(r);
    VerifyCard03(r, true);
    AddEntries(r, true);
}

// Card 01: rule 1309 on every record; 1301, 1308 (and the values 1303 needs) on the first.
void TZEL_Page130::VerifyCard01(RuleTexts &r, bool older)
{
    TStructRecord *c1 = FPage130C1;
    r.card01Present = c1->Count() > 0;
    if (!r.card01Present)
        return;
    std::array<TXField *, 12> amounts{};
    for (size_t i = 0; i < amounts.size(); ++i)
        amounts[i] = F(c1, Card01Amounts[i].name);
    TXField *fromLine = F(c1, u"FromLineNo");
    TXField *a15 = F(c1, u"A_15");
    TXField *a18 = F(c1, u"A_18");
    TXField *r01 = F(c1, u"R_01");

    c1->First();
    const QString firstLine = fromLine->Text();
    r.c1A01 = amounts[0]->AsString();
    r.c1A01Number = amounts[0]->AsNumber();
    r.c1R03 = F(c1, u"R_03")->AsString();

    // Rule 1301: the capital equation of the first record.
    Int128 sum = 0;
    for (size_t i = 1; i < 11; ++i)
        sum += amounts[i]->AsNumber();
    sum -= amounts[11]->AsNumber();
    if (!WithinTolerance(sum, r.c1A01Number) || r.c1A01Number <= 0) {
        const QString w = older ? QStringLiteral("%22s") : QStringLiteral("%23s");
        const QString table =
            QStringLiteral("\r\n%13s 欄位代號〔Ａ〕") + w + QStringLiteral(" %3s欄位代號〔Ｂ〕") + w +
            QStringLiteral(" %3s欄位代號〔Ｃ〕  ") + w + QStringLiteral("\r\n%13s 欄位代號〔Ｄ〕") + w +
            QStringLiteral(" %3s欄位代號〔Ｍ〕") + w + QStringLiteral(" %3s欄位代號〔Ｆ２〕") + w +
            QStringLiteral("\r\n%13s 欄位代號〔Ｇ〕") + w + QStringLiteral(" %3s欄位代號〔Ｉ〕") + w +
            QStringLiteral(" %3s欄位代號〔Ｋ〕  ") + w + QStringLiteral("\r\n%13s 欄位代號〔Ｌ〕") + w +
            QStringLiteral(" %3s欄位代號〔Ｊ〕") + w + QStringLiteral(" %3s欄位代號〔Ｈ〕  ") + w + CRLF;
        QString v[12];
        for (size_t i = 0; i < 12; ++i)
            v[i] = amounts[i]->AsString();
        r.r1301 = Blank + Fmt(table, {Blank, v[0], Blank, v[1], Blank, v[2],  Blank, v[3],
                                      Blank, v[4], Blank, v[5], Blank, v[6],  Blank, v[7],
                                      Blank, v[8], Blank, v[9], Blank, v[10], Blank, v[11]}) +
                  CRLF;
    }

    // Rule 1308, first part: the first record's business number.
    if (!IsBusinessNoValid(r01->Text()))
        r.r1308.Add(BusinessNo, {Blank, firstLine, r01->Text()});

    // Rule 1309 over every record (and 1332 of the older set).
    TLineText lineText(fromLine);
    for (c1->First(); !c1->Eof(); c1->Next()) {
        lineText.Next();
        for (size_t i = 0; i < amounts.size(); ++i)
            CheckAmount(r.r1309, lineText, amounts[i], QString::fromUtf16(Card01Amounts[i].label), true,
                        false);
        const QString line = lineText();
        if (older) {
            if (r.r1332.isEmpty() && plat::trim(a15->Text()).isEmpty())
                r.r1332 = CRLF + QString(14, QLatin1Char(' ')) + QStringLiteral("是否需填C4註記為空白");
            continue;
        }
        const QString c4 = a15->AsString();
        if (!c4.isEmpty() && c4.at(0) != QLatin1Char(' ') && c4.at(0) != QLatin1Char('N') &&
            c4.at(0) != QLatin1Char('Y'))
            r.r1309.Add(C4Flag, {line, c4});
        const QString year = a18->AsString();
        if (!IsDigitsOrDots(year))
            r.r1309.Add(FormYear, {line, year});
    }
}

// Card 02: the two dates of rule 1309.
void TZEL_Page130::VerifyCard02(RuleTexts &r)
{
    TStructRecord *c2 = FPage130C2;
    if (c2->Count() == 0)
        return;
    TXField *fromLine = F(c2, u"FromLineNo");
    TXField *a02 = F(c2, u"A_02");
    TXField *a04 = F(c2, u"A_04");
    for (c2->First(); !c2->Eof(); c2->Next()) {
        const QString line = fromLine->Text();
        if (!IsEmptyTrimmed(a02->AsString()) && !IsRocDateValid(a02->AsString()))
            r.r1309.Add(ApprovalDate, {Blank, line, a02->AsString()});
        if (!IsEmptyTrimmed(a04->AsString()) && !IsRocDateValid(a04->AsString()))
            r.r1309.Add(CompletionDate, {Blank, line, a04->AsString()});
    }
}

// Card 03: one walk that fills the accumulators of every investor rule in record order.
void TZEL_Page130::VerifyCard03(RuleTexts &r, bool older)
{
    TStructRecord *c3 = FPage130C3;
    r.card03HadRecords = c3->Count() > 0;
    r.card03Missing = !r.card03HadRecords;
    if (!r.card03HadRecords)
        return;

    const AmountField *table = older ? Card03AmountsOlder.data() : Card03Amounts.data();
    const size_t tableSize = older ? Card03AmountsOlder.size() : Card03Amounts.size();
    std::vector<TXField *> amounts(tableSize);
    std::vector<QString> labels(tableSize);
    for (size_t i = 0; i < tableSize; ++i) {
        amounts[i] = F(c3, table[i].name);
        labels[i] = QString::fromUtf16(table[i].label);
    }
    TXField *fromLine = F(c3, u"FromLineNo");
    TXField *r01 = F(c3, u"R_01");
    TXField *a02 = F(c3, u"A_02");
    TXField *a03 = F(c3, u"A_03");
    TXField *a04 = F(c3, u"A_04");
    TXField *a05 = F(c3, u"A_05");
    TXField *a06 = F(c3, u"A_06");
    TXField *a07 = F(c3, u"A_07");
    TXField *a16 = F(c3, u"A_16");
    TXField *a20 = F(c3, u"A_20");
    TXField *a21 = F(c3, u"A_21");
    // Rule 1305 reads these; A_22 to A_24 are not looked at.
    const std::array<const char16_t *, 14> allZero = {u"A_06", u"A_07", u"A_08", u"A_09", u"A_10",
                                                      u"A_11", u"A_12", u"A_13", u"A_14", u"A_05",
                                                      u"A_15", u"A_16", u"A_18", u"A_19"};
    std::array<TXField *, 14> zeroFields{};
    for (size_t i = 0; i < allZero.size(); ++i)
        zeroFields[i] = F(c3, allZero[i]);

    // Rule 1303: a malformed card-01 A_01 stops the sum before the first record.
    const bool sumInvestments = r.card01Present && !IsBadAmountText(r.c1A01);
    Int128 investments = 0;
    const int taxYear = plat::strToIntDef(TaxYear, 0);
    const TTextPattern &format1310 = older ? InvestmentTotalOlder : InvestmentTotal;

    TLineText line(fromLine);
    for (c3->First(); !c3->Eof(); c3->Next()) {
        plat::pumpEvents(); // throttled: the window repaints during a long walk
        line.Next();

        // Rule 1309 (and, in its walk, the birth-year test of rule 1307).
        for (size_t i = 0; i < tableSize; ++i)
            CheckAmount(r.r1309, line, amounts[i], labels[i], false, table[i].mayBeNegative);
        if (older) {
            if (IsAllBlanks(a02->AsString()))
                r.r1309.Add(IdBlankOlder, {Blank, line(), a02->Text()});
        } else if (HasNonAsciiByte(a02->Utf8())) {
            r.r1309.Add(IdNotAscii, {Blank, line(), a02->Text()});
        }
        const QByteArrayView birthTrimmed = TrimmedUtf8(a04);
        if (!birthTrimmed.isEmpty() && (HasNonDigitByte(birthTrimmed) || birthTrimmed.size() != 3))
            r.r1307.Add(BirthYear, {Blank, line(), a04->Text()});
        if (!older) {
            // Trimming removes only ASCII, so the untrimmed text is tested.
            if (HasNonAsciiByte(a20->Utf8()))
                r.r1309.Add(CountryCode, {Blank, line(), plat::trim(a20->Text())});
            if (HasNonAsciiByte(a21->Utf8()))
                r.r1309.Add(TaxIdNumber, {Blank, line(), plat::trim(a21->Text())});
        }

        // Rule 1302: check digits of the investor's number by its note.
        if (!TrimmedUtf8(a03).isEmpty()) {
            const qint64 note = a03->AsNumber();
            const QByteArrayView id = a02->Utf8();
            const bool fires = (note == 0 && !IsPersonalIdValid(id)) || (note == 4 && !IsBusinessNoValid(id));
            if (fires)
                r.r1302.Add(
                    IdCheckDigits,
                    {Blank, QStringLiteral("〔") + a02->AsString() + QStringLiteral("〕"), a03->AsString()});
        }

        // Rule 1303.
        if (sumInvestments)
            investments += a07->AsNumber();

        // Rule 1305: an investor without any amount.
        bool allZeroAmounts = true;
        for (TXField *f : zeroFields)
            if (f->AsNumber() != 0) {
                allZeroAmounts = false;
                break;
            }
        if (allZeroAmounts)
            r.r1305.Add(NoAmounts, {Blank, line()});

        // Rule 1308: the record's business number.
        if (!IsBusinessNoValid(r01->Utf8()))
            r.r1308.Add(BusinessNo, {Blank, line(), r01->Text()});

        // Rule 1310: the investment total.
        const Int128 parts = Int128(a05->AsNumber()) + a16->AsNumber() + a06->AsNumber();
        if (!WithinTolerance(parts, a07->AsNumber()))
            r.r1310.Add(format1310,
                        {Blank, fromLine->TextArg(), a07->AsStringArg(), Blank, a05->AsStringArg(), Blank,
                         a16->AsStringArg(), Blank, a06->AsStringArg()});

        // Rule 1311: the birth year after the data year.
        if (!birthTrimmed.isEmpty() && PaddedStrToIntDef(a04) > taxYear)
            r.r1311.Add(BirthAfterYear, {Blank, line(), a04->AsString()});
    }

    if (r.card01Present && !WithinTolerance(investments, r.c1A01Number))
        r.r1303 =
            Blank +
            Fmt(QStringLiteral("\r\n%13s 本年度已收資本總額：%22s %3s 各投資人之投資額(4)加總 :%20s\r\n"),
                {Blank, r.c1A01, Blank, FormatAmount2n(investments)}) +
            CRLF;
}

void TZEL_Page130::AddEntries(RuleTexts &r, bool older)
{
    if (!r.r1309.isEmpty())
        AddEntry(QStringLiteral("1309"), r.r1309.Take(CRLF));
    if (!r.r1307.isEmpty())
        AddEntry(QStringLiteral("1307"), r.r1307.Take(CRLF));
    if (!r.r1301.isEmpty())
        AddEntry(QStringLiteral("1301"), std::make_shared<TErrDetail>(r.r1301));
    if (!r.r1302.isEmpty())
        AddEntry(QStringLiteral("1302"), r.r1302.Take(CRLF + CRLF));
    if (!r.r1303.isEmpty())
        AddEntry(QStringLiteral("1303"), std::make_shared<TErrDetail>(r.r1303));
    if (r.card03Missing)
        AddEntry(QStringLiteral("1304"), std::make_shared<TErrDetail>(CRLF + CRLF));
    if (!r.r1305.isEmpty())
        AddEntry(QStringLiteral("1305"), r.r1305.Take(CRLF));
    if (!r.r1308.isEmpty())
        AddEntry(QStringLiteral("1308"), r.r1308.Take(CRLF));
    if (!r.r1310.isEmpty())
        AddEntry(QStringLiteral("1310"), r.r1310.Take(CRLF));
    if (!r.r1311.isEmpty())
        AddEntry(QStringLiteral("1311"), r.r1311.Take(CRLF));
    if (!older)
        return;

    // Rules 1331 and 1332 of the older set.
    QString r1331;
    if (r.c1R03 == QStringLiteral("****")) {
        const QString indent = CRLF + QString(14, QLatin1Char(' '));
        if (r.card01Present && !IsEmptyTrimmed(r.c1A01))
            r1331 += indent + QStringLiteral("[投資人明細及分配盈餘表01卡]應無資料");
        if (FPage130C2->Count() > 0) {
            FPage130C2->First();
            if (!IsEmptyTrimmed(F(FPage130C2, u"A_01")->AsString()))
                r1331 += indent + QStringLiteral("[投資人明細及分配盈餘表02卡]應無資料");
        }
        if (FPage130C3->Count() > 0)
            r1331 += indent + QStringLiteral("[投資人明細及分配盈餘表03卡]應無資料");
    }
    if (!r1331.isEmpty())
        AddEntry(QStringLiteral("1331"), std::make_shared<TErrDetail>(Blank + r1331));
    if (!r.r1332.isEmpty())
        AddEntry(QStringLiteral("1332"), std::make_shared<TErrDetail>(Blank + r.r1332));
}

void TZEL_Page130::AddEntry(const QString &code, PErrDetail detail)
{
    const QString message = dmAllPages != nullptr ? dmAllPages->GetErrorCodeText(code) : QString();
    FError->Add(QStringLiteral(" 《") + code + QStringLiteral("》 "), message, std::move(detail));
}

namespace {
// Searches the values of the current record, not the field names: the result is the index of the
// first field whose text equals aName. If none does, or there is no record set, it returns -1 and
// adds a line to noFind.
int FindField(TStructRecord *rec, const QString &aName, const QString &open, const QString &close,
              QString &noFind)
{
    if (rec != nullptr) {
        for (int i = 0; i < rec->FieldCount(); ++i)
            if (rec->FieldByIndex(i)->AsString() == aName)
                return i;
    }
    noFind += Fmt(QStringLiteral("%13s %-100s\r\n"),
                  {Blank, open + aName + close + QStringLiteral("不存在的科目代號名稱")});
    return -1;
}
} // namespace

int TZEL_Page130::C1Find(const QString &aName)
{
    // The complaint joins those already in NoFindString, which SetData clears.
    return FindField(FPage130C1, aName, QStringLiteral("《"), QStringLiteral("》"), NoFindString);
}

int TZEL_Page130::C3Find(const QString &aName)
{
    return FindField(FPage130C3, aName, QStringLiteral("【"), QStringLiteral("】"), NoFindString);
}

QString TZEL_Page130::FieldByName(const QString &aName) const
{
    // Reads the record at which card 01's cursor stands, and Verify moves that cursor; without
    // card 01 the result is empty.
    return FPage130C1 != nullptr ? FPage130C1->FieldByName(aName)->AsString() : QString();
}

QString TZEL_Page130::AllTrim(const QString &aString)
{
    return plat::trim(aString);
}
