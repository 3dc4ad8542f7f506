#include "RoadTexts.h"

#include "K01Fixture.h"
#include "TempTree.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "ErrorDia.h"
#include "MediaFormat.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace k01test;

namespace {

// Writes the lines as the chosen K01 file and loads its work copy as the verify road does;
// the chosen file's path.
QString LoadAsTheRoadDoes(const TempTree &tree, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    const QString file = tree.write(u"ZEL/"_s + Ban + u".K01"_s, bytes);
    const QString work = tree.write(u"ZEL/K01/Temp/ZELK1"_s, bytes);
    InsertKeySeparator(work);
    dmAllPages->FMainBAN = Ban;
    dmAllPages->TxtExt = u".K01"_s;
    dmAllPages->sfK01->SetDataFileName(work);
    dmAllPages->Clear();
    dmAllPages->sfK01->Execute();
    return file;
}

} // namespace

QString RoadContentErrorList(const TempTree &tree)
{
    Card01Values capital;
    capital.amounts[1] = u"989"_s;
    Card03Values investor;
    investor.a02 = u"A123456780"_s;
    LoadAsTheRoadDoes(tree, {Card00(), Card01(capital), Card02(), Card03(investor)});
    TZEL_Page130 rules;
    rules.Clear();
    rules.SetData(dmAllPages->srPage13C1, dmAllPages->srPage13C2, dmAllPages->srPage13C3);
    rules.Verify();
    TError errors;
    errors.InportError(rules.ClassError());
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
    shortLine.truncate(shortLine.lastIndexOf(u'|'));
    const QString file = LoadAsTheRoadDoes(tree, {Card00(), Card01(), Card02(), Card03(longName), shortLine});
    QString report;
    CheckMediaFileFormat(file, LoadJsonDefs(), true, u"K01"_s,
                         [&report](QObject *, const QString &msg) { report += msg; });
    EXPECT_FALSE(report.isEmpty());
    return report;
}
