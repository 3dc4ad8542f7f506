/*
 * Turns three loaded card tables into a fixed-width text report and paints it line by line on a
 * printer. Small row helpers read a field from a table's current record, format it and pad the
 * columns; BuildPRC117Lines puts their results in report order and moves the cursors of cards 01
 * and 03 on the way. PrintPRC117Notice drives the whole run: printer check, print dialog,
 * building, painting, and a message box for the outcome. Card 02 is read at whatever record the
 * caller left current. The printer probe is the one piece of state that outlives a call.
 */
#include "PRC117.h"

#include "Exceptions.h"
#include "IdCheck.h"
#include "Int128.h"
#include "Presenter.h"
#include "ReportOutput.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace {

using plat::format;

// Given to a "%5s" or "%4s" column it pads out to five or four blanks, which is how the rows make
// their margins and gaps.
const QString kBlank = QStringLiteral(" ");

// While null, systemHasPrinter asks the print system for its list of printers.
bool (*g_printerProbe)() = nullptr;

QString separatorLine()
{
    return QString(141, QLatin1Char('-'));
}

// Reads the current record, so the caller must have placed the cursor first.
qint64 amountOf(TStructRecord &card, const char *field)
{
    return card.FieldByName(QString::fromLatin1(field))->AsNumber();
}

QString textOf(TStructRecord &card, const char *field)
{
    return card.FieldByName(QString::fromLatin1(field))->AsString();
}

// Removes every ideographic space, then trims blanks at both ends.
QString trimAll(const QString &text)
{
    // Ideographic spaces go from the middle of the text too; ordinary blanks between characters
    // stay.
    QString out = text;
    out.remove(QChar(0x3000));
    return plat::trim(out);
}

// Expects year, month and day as 3 + 2 + 2 characters: "1150501" becomes "115/05/01". A shorter
// value is not refused; "115" gives "115//".
QString slashDate(const QString &rocDate)
{
    return rocDate.mid(0, 3) + QLatin1Char('/') + rocDate.mid(3, 2) + QLatin1Char('/') + rocDate.mid(5, 2);
}

// Splices the amount column's width into the pattern as text: width "15" gives "%5s %-30s %4s
// %15s". Each row passes its own width, so a changed label needs its width looked at as well.
QString amountLine(const char *label, qint64 amount, const char *width, bool trailingBlank)
{
    const QString pattern = QStringLiteral("%5s %-30s %4s %") + QString::fromLatin1(width) +
                            QStringLiteral("s") + (trailingBlank ? QStringLiteral(" %4s") : QString());
    // The number of arguments must match the pattern: five when the extra " %4s" was added, four
    // otherwise.
    if (trailingBlank)
        return format(pattern,
                      {kBlank, QString::fromUtf8(label), kBlank, FormatPRC117Amount(amount), kBlank});
    return format(pattern, {kBlank, QString::fromUtf8(label), kBlank, FormatPRC117Amount(amount)});
}

// The amount comes from card 01 and the date from card 02. The date counts as absent when its
// first three characters, the year, are blank; the row then ends after its date label.
QString rowC(TStructRecord &card1, TStructRecord &card2)
{
    const QString label = QStringLiteral("現金                      （Ｃ）  ");
    const QString amount = FormatPRC117Amount(amountOf(card1, "A_03"));
    const QString date = textOf(card2, "A_02");
    if (!plat::trim(date.left(3)).isEmpty())
        return format(
            QStringLiteral("%5s %-30s %4s %22s %4s %-6s %2s %-30s"),
            {kBlank, label, kBlank, amount, kBlank, QStringLiteral("核准日期"), kBlank, slashDate(date)});
    return format(QStringLiteral("%5s %-30s %4s %22s %4s %-6s"),
                  {kBlank, label, kBlank, amount, kBlank, QStringLiteral("核准日期")});
}

QString rowD(TStructRecord &card1, TStructRecord &card2)
{
    const QString label = QStringLiteral("盈餘轉增資                （Ｄ）  ");
    const QString amount = FormatPRC117Amount(amountOf(card1, "A_04"));
    const QString number = trimAll(textOf(card2, "A_03"));
    // Up to 19 characters fit in one column. A number of 20 or more is cut after the 19th into two
    // columns of the same line, so 25 characters print as 19 and 6.
    if (number.size() < 20)
        return format(QStringLiteral("%5s %-30s %4s %19s %4s %-6s %2s %-30s"),
                      {kBlank, label, kBlank, amount, kBlank, QStringLiteral("核准文號"), kBlank, number});
    return format(QStringLiteral("%5s %-30s %4s %19s %4s %-6s %2s %-19s %-11s"),
                  {kBlank, label, kBlank, amount, kBlank, QStringLiteral("核准文號"), kBlank, number.left(19),
                   number.mid(19)});
}

// Uses the same year test as rowC, here on A_04 of card 02, to decide whether the date column is
// printed.
QString rowM(TStructRecord &card1, TStructRecord &card2)
{
    const QString label = QStringLiteral("員工酬勞轉增資            （Ｍ）  ");
    const QString amount = FormatPRC117Amount(amountOf(card1, "A_05"));
    const QString date = textOf(card2, "A_04");
    if (!plat::trim(date.left(3)).isEmpty())
        return format(
            QStringLiteral("%5s %-30s %4s %17s %4s %-6s %0s %-30s"),
            {kBlank, label, kBlank, amount, kBlank, QStringLiteral("預計完工日期"), kBlank, slashDate(date)});
    return format(QStringLiteral("%5s %-30s %4s %17s %4s %-6s"),
                  {kBlank, label, kBlank, amount, kBlank, QStringLiteral("預計完工日期")});
}

// Takes the label's column width as text, as amountLine does for amounts; the value follows
// left-aligned in 52 columns.
QString counterLine(const char *width, const char *label, const QString &value)
{
    return format(QStringLiteral("%5s %-") + QString::fromLatin1(width) + QStringLiteral("s %-52s"),
                  {kBlank, QString::fromUtf8(label), value});
}

bool systemHasPrinter()
{
    // An installed probe replaces the query altogether; its answer is final.
    if (g_printerProbe)
        return g_printerProbe();
    return !plat::printerNames().isEmpty();
}

// Paints one list entry per printed line, without wrapping, and starts a new page when the next
// line would not fit. Throws when the job cannot begin, a page cannot be added or the job cannot
// be ended, which PrintPRC117Notice turns into a message.
void printLines(const QStringList &lines, const plat::PrinterChoice &choice)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printerName.isEmpty())
        printer.setPrinterName(choice.printerName);
    printer.setCopyCount(choice.copies);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("無法開始列印"));
    // Fonts of -13 and -11 pixels on a 96-dpi screen, in the printer's resolution.
    const double pixel = printer.resolution() / 96.0;
    QFont first(QStringLiteral("細明體"));
    // At 600 dpi pixel is 6.25, so 13 becomes 81 and 11 becomes 69 device pixels. The lower bound
    // of 1 is there because a font's pixel size must be above zero.
    first.setPixelSize(qMax(1, qRound(13 * pixel)));
    QFont rest(QStringLiteral("細明體"));
    rest.setPixelSize(qMax(1, qRound(11 * pixel)));
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    double y = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.setFont(i == 0 ? first : rest);
        // Measured against the printer, so that heights are in the same device pixels as y and the
        // page.
        const QFontMetricsF metrics(painter.font(), &printer);
        // The test y > 0 lets a line taller than the page print at the top of it; without it the
        // first page would be left blank.
        if (y + metrics.height() > page.height() && y > 0) {
            if (!printer.newPage())
                throw Exception(QStringLiteral("無法新增列印頁面"));
            y = 0;
        }
        // y is the top of the line while drawText wants the baseline, hence the added ascent.
        painter.drawText(QPointF(0, y + metrics.ascent()), lines.at(i));
        y += metrics.lineSpacing();
    }
    if (!painter.end())
        throw Exception(QStringLiteral("列印作業失敗"));
}

} // namespace

namespace {
QString groupedAmount(Int128 value)
{
    const bool negative = value < 0;
    // The sign is dropped in 128 bits, so even the smallest 64-bit amount, which has no positive
    // 64-bit counterpart, is negated without overflow.
    UInt128 magnitude = negative ? UInt128(-value) : UInt128(value);
    QString digits;
    // The loop runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.prepend(QChar(char16_t(u'0' + int(magnitude % 10))));
        magnitude /= 10;
    } while (magnitude != 0);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: in 1234567 that is at i = 1 (six left) and i = 4 (three left), giving
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return negative ? QLatin1Char('-') + out : out;
}
} // namespace

QString FormatPRC117Amount(qint64 value)
{
    return groupedAmount(value);
}

// The line order is the printed layout, and the first entry gets the larger font in printLines.
// rocToday is inserted as given, without slashes being added.
QStringList BuildPRC117Lines(TStructRecord &card1, TStructRecord &card2, TStructRecord &card3,
                             const QString &rocToday)
{
    QStringList lines;
    lines << format(QStringLiteral("%-40s %-39s"),
                    {QString(), QStringLiteral("＊＊＊     投資人媒體資料審核情況通報單     ＊＊＊")});
    lines << format(QStringLiteral("%5s %-50s %-46s %-20s"),
                    {kBlank, QStringLiteral("程式代號：ZEL117X"), kBlank, QStringLiteral("頁    次：  1")});
    lines << format(
        QStringLiteral("%5s %-50s %-46s %-20s"),
        {kBlank, QStringLiteral("報表代號：ZEL117P1"), kBlank, QStringLiteral("製表日期：") + rocToday});
    // The business number of the card-01 record current before the move to the first.
    lines << QStringLiteral("      統一編號：") + card1.FieldByName(QStringLiteral("R_01"))->Text();
    lines << separatorLine();
    // From here on the card 01 amounts come from its first record, wherever the cursor stood
    // before.
    card1.First();
    lines << amountLine("本年度已收資本總額        （Ａ）  ", amountOf(card1, "A_01"), "15", true);
    lines << amountLine("上年度已收資本總額        （Ｂ）  ", amountOf(card1, "A_02"), "15", true);
    lines << rowC(card1, card2);
    lines << rowD(card1, card2);
    lines << rowM(card1, card2);
    lines << amountLine("法定（特別）盈餘公積轉增資（Ｆ２）", amountOf(card1, "A_06"), "10", false);
    lines << amountLine("資本公積轉增資            （Ｇ）  ", amountOf(card1, "A_07"), "17", false);
    lines << amountLine("技術或智慧財產權作價      （Ｉ）  ", amountOf(card1, "A_08"), "14", false);
    lines << amountLine("行使認股權                （Ｋ）  ", amountOf(card1, "A_09"), "19", false);
    lines << amountLine("由可轉換有價證券轉換      （Ｌ）  ", amountOf(card1, "A_10"), "14", false);
    lines << amountLine("其    他                  （Ｊ）  ", amountOf(card1, "A_11"), "22", false);
    lines << amountLine("本年減資金額              （Ｈ）  ", amountOf(card1, "A_12"), "18", false);
    for (int i = 0; i < 4; ++i)
        lines << QString();
    lines << format(QStringLiteral("%5s %-14s"), {kBlank, QStringLiteral("合計　")});

    // Without card 03 records the whole block of counters is left out; the closing separator still
    // follows.
    if (card3.Count() > 0) {
        // The investment total can pass 64 bits over many records; it is summed exactly.
        Int128 total = 0;
        card3.First();
        while (!card3.Eof()) {
            total += amountOf(card3, "A_07");
            card3.Next();
        }
        // The record count serves as input, output and passed count alike, and the error counters
        // are fixed zeros: nothing is verified here, the figures rest on the file having passed
        // before.
        const QString n = QString::number(card3.Count());
        lines << counterLine("30", "輸 入 筆 數 ：", n);
        lines << counterLine("30", "輸 出 筆 數 ：", n);
        lines << counterLine("28", "審核正常筆數：", n);
        lines << counterLine("29", "審核異常筆數：", QStringLiteral("0"));
        lines << QString();
        lines << counterLine("21", "可扣抵稅額欄位非數字總計筆數：", QStringLiteral("0"));
        lines << counterLine("27", "投資證號錯誤筆數：", QStringLiteral("0"));
        lines << counterLine("27", "投資人投資總額：", groupedAmount(total));
    }
    lines << separatorLine();
    return lines;
}

// The probe stays in force for all later calls until it is replaced, or cleared with nullptr.
void SetPrinterAvailableProbe(bool (*probe)())
{
    g_printerProbe = probe;
}

bool PrintPRC117Notice(TStructRecord &card1, TStructRecord &card2, TStructRecord &card3)
{
    // The warning does not end the call; once the box returns, the print dialog is still offered.
    if (!systemHasPrinter())
        ShowErrorMsg(
            QStringLiteral("【您的電腦目前沒有任何印表機之作業環境，請先設定印表機，以利列印作業】"));
    plat::PrinterChoice choice;
    choice.landscape = true;
    // A cancelled dialog ends the call without any message.
    if (!plat::presenter().printDialog(choice))
        return false;
    // Building the lines is inside the try as well, so a failure while reading the cards ends in
    // the same box and the same false as a printer failure.
    try {
        printLines(BuildPRC117Lines(card1, card2, card3, RocToday()), choice);
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("【 列 印 作 業 無 法 完 成 。】"));
        return false;
    }
    ShowInfoMsg(QStringLiteral("【 列 印 作 業 完 成 。】"));
    return true;
}
