/*
 * Makes sample window texts by running the real K01 check on small files with known mistakes. Both
 * public functions build card lines, spoil some values and pass them to VerifyAsTheRoadDoes, which
 * writes the files and collects the findings. Content errors come back through TError, format
 * findings through a callback, and each function returns its own kind as text.
 */
#include "RoadTexts.h"

#include "K01Fixture.h"
#include "TempTree.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "ErrorDia.h"
#include "K01Verification.h"
#include "MediaFormat.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace k01test;

namespace {

// Writes the lines as the chosen K01 file and its work copy and verifies the work copy as the
// verify road does; the error list receives the content errors, report the format check's.
TK01VerifyResult VerifyAsTheRoadDoes(const TempTree &tree, const QStringList &lines, TError &errors,
                                     QString &report)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    const nlohmann::ordered_json defs = LoadJsonDefs();
    TK01VerifyInput input;
    input.ChosenFile = tree.write(u"ZEL/"_s + Ban + u".K01"_s, bytes);
    // The same bytes go into both files, so the work copy matches the chosen file.
    input.WorkCopy = tree.write(u"ZEL/K01/Temp/ZELK1"_s, bytes);
    input.MainBAN = Ban;
    input.VerifyType = u"1"_s;
    // The input holds only a pointer, so defs has to live until the verification has returned.
    input.Definitions = &defs;
    // Called for each message; the texts are appended, not replaced.
    input.FormatReport = [&report](QObject *, const TFormatReport &msg) { report += msg.Text(); };
    TZEL_Page130 rules;
    return VerifyK01WorkCopy(input, *dmAllPages, rules, errors);
}

} // namespace

QString RoadContentErrorList(const TempTree &tree)
{
    Card01Values capital;
    capital.amounts[1] = u"989"_s;
    Card03Values investor;
    // The last digit is the check digit. With A counted as 10, the weighted sum of A12345678 is
    // 121, so 9 would complete it to 130; with 0 the sum is no multiple of ten.
    investor.a02 = u"A123456780"_s;
    TError errors;
    QString report;
    const TK01VerifyResult result =
        VerifyAsTheRoadDoes(tree, {Card00(), Card01(capital), Card02(), Card03(investor)}, errors, report);
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::ContentErrors);
    // At least two errors, as two unrelated mistakes were put in.
    EXPECT_GT(errors.Count(), 1);
    return BuildErrorList(errors.ComposeErrorStr(), u"2"_s, errors.Count());
}

QString RoadFormatReport(const TempTree &tree)
{
    Card03Values longName;
    longName.name = QString(31, QChar(0x738B));
    Card03Values second;
    second.serial = u"0000003"_s;
    QString shortLine = Card03(second);
    // Cuts off the last separator together with the field, so the line is one field short instead
    // of ending in an empty field.
    shortLine.truncate(shortLine.lastIndexOf(u'|'));
    TError errors;
    QString report;
    const TK01VerifyResult result = VerifyAsTheRoadDoes(
        tree, {Card00(), Card01(), Card02(), Card03(longName), shortLine}, errors, report);
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::FormatFindings);
    EXPECT_FALSE(report.isEmpty());
    return report;
}
