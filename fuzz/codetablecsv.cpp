// The code tables' file loaders: separated files (with and without the header check, each
// encoding, "," and "|"), comma text with quoting, fixed-width text files and text in
// memory; then the lookups by the first record's key and the writer.
#include "FuzzSupport.h"

#include "DataParsing.h"
#include "EngineModes.h"
#include "Exceptions.h"

#include <QBuffer>
#include <QFile>

#include <functional>

namespace {
// An Exception is an accepted answer to malformed input. Anything else thrown passes through and
// reaches the harness.
void refuseOrPass(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &) {
    }
}

// The tax-office table as the records data module carries it, with a number and an amount.
void defineTaxAdd(TMemoryParsing &table)
{
    table.SetRecordFormatName(QStringLiteral("TaxAdd.Dat"));
    table.SetWideCharFormat(true);
    TParsingFieldDefs *defs = table.FieldDefs();
    const char16_t *labels[] = {u"稽徵所代碼", u"各區稽徵所", u"各區稽徵所", u"各區稽徵所", u"", u""};
    const char *names[] = {"R_01", "R_02", "R_03", "R_04", "R_05", "NL"};
    const quint32 sizes[] = {3, 24, 44, 20, 5, 2};
    for (size_t i = 0; i < 6; ++i)
        defs->Add(paLeft, ftString, QLatin1Char(' '), true, QString::fromLatin1(names[i]), sizes[i],
                  QString::fromUtf16(labels[i]));
    defs->Add(paRight, ftInteger, QLatin1Char('0'), true, QStringLiteral("N"), 6, QStringLiteral("N"));
    defs->Add(paRight, ftCurrency, QLatin1Char('0'), true, QStringLiteral("C"), 12, QStringLiteral("C"))
        ->SetPercision(2);
}

// Searches with keys taken from the table itself, so the lookups have a record to find instead of
// missing on invented values. Without a record there is no key to take.
void lookUp(TMemoryParsing &table)
{
    if (table.RecordCount() == 0)
        return;
    // GetText reads the current record, so the table must stand on one first.
    table.First();
    const QStringList keys{QStringLiteral("R_01"), QStringLiteral("N")};
    const QStringList values{table.GetText(keys[0]), table.GetText(keys[1])};
    (void)table.Locate(keys, values);
    (void)table.Search(keys, values);
    (void)table.SearchExactly(keys, values);
    // Text from the input becomes a search expression here. The step has its own guard so that a
    // refusal does not keep the writer below from running.
    refuseOrPass([&] { (void)table.SearchUseRegEx(keys, {values[0], QString()}); });
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    refuseOrPass([&] { table.SaveAsCSVStream(out, QStringLiteral(",")); });
}

// Every load gets a newly defined table, so nothing carries over from the loader before. Loading
// and lookups share one guard: a refused load skips the lookups.
void withTable(const std::function<void(TMemoryParsing &)> &load)
{
    TMemoryParsing table;
    defineTaxAdd(table);
    table.Open();
    refuseOrPass([&] {
        load(table);
        lookUp(table);
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("TaxAdd.csv"), data, size);
    // Each encoding makes five loads: two loaders with and without the header check, and the
    // fixed-width one. With the three loads after the loop, an input passes through 2 * 5 + 3 = 13
    // tables.
    for (TTextEncoding encoding : {TTextEncoding::None, TTextEncoding::ANSI}) {
        for (bool header : {false, true}) {
            // The last flag is tied to the header check as its opposite, so two of the four
            // combinations are run.
            withTable([&](TMemoryParsing &t) { t.LoadFromNewCSV(path, header, encoding, !header); });
            withTable([&](TMemoryParsing &t) { t.LoadFromCSV(path, header, !header, encoding); });
        }
        withTable([&](TMemoryParsing &t) { t.LoadFromTxtFile(path, encoding); });
    }
    withTable([&](TMemoryParsing &t) {
        t.LoadFromNewCSV(path, false, TTextEncoding::UTF8, true, QStringLiteral("|"));
    });
    withTable([&](TMemoryParsing &t) {
        t.LoadFromNewCSVText(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)),
                             QStringLiteral("TaxAdd.dat"), true);
    });
    // ParsingMode is global and outlives this call. It is set back to 2 below, or the next input
    // would start in the other mode; withTable catches an Exception, so a refused load still gets
    // there.
    ParsingMode = 0;
    withTable([&](TMemoryParsing &t) { t.LoadFromNewCSV(path); });
    ParsingMode = 2;
    QFile::remove(path);
    return 0;
}
