// Code tables: the input as a define file (an INI text of field definitions) and as a data
// file, loaded into the tax-office table and into a table of the definitions it declares,
// in character storage (the program's) and in byte storage; then every record is walked and
// every field read.
#include "FuzzSupport.h"

#include "DataParsing.h"
#include "EngineModes.h"
#include "Exceptions.h"

#include <QFile>

#include <functional>

namespace {
void refuseOrPass(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &) {
    }
}

void defineTaxAdd(TMemoryParsing &table)
{
    table.SetRecordFormatName(QStringLiteral("TaxAdd.Dat"));
    table.SetWideCharFormat(true);
    TParsingFieldDefs *defs = table.FieldDefs();
    const char *names[] = {"R_01", "R_02", "R_03", "R_04", "R_05", "NL"};
    const quint32 sizes[] = {3, 24, 44, 20, 5, 2};
    for (size_t i = 0; i < 6; ++i)
        defs->Add(paLeft, ftString, QLatin1Char(' '), true, QString::fromLatin1(names[i]), sizes[i], {});
    defs->Add(paRight, ftInteger, QLatin1Char('0'), true, QStringLiteral("N"), 6, {});
    defs->Add(paRight, ftCurrency, QLatin1Char('0'), true, QStringLiteral("C"), 12, {})->SetPercision(2);
}

void walk(TMemoryParsing &table)
{
    QStringList names;
    table.GetFieldNames(names);
    int steps = 0;
    for (table.First(); !table.Eof() && steps < 100; table.Next(), ++steps) {
        for (int i = 0; i < table.Fields()->Count(); ++i) {
            TParsingField *field = table.Fields()->GetFields(i);
            refuseOrPass([&] { (void)field->AsString(); });
            refuseOrPass([&] { (void)field->Value(); }); // the date parse only for date fields
            refuseOrPass([&] { (void)field->AsCurrency(); });
            (void)field->IsRegExMatch();
        }
    }
    for (const QString &name : names) {
        refuseOrPass([&] { (void)table.Sum(name); });
        refuseOrPass([&] { (void)table.SumCurrency(name); });
    }
}

void loadData(TMemoryParsing &table, const QString &path)
{
    refuseOrPass([&] {
        table.Open();
        table.LoadFromFile(path);
        walk(table);
        table.Close();
    });
}

void loadBoth(const QString &path, int mode)
{
    ParsingMode = mode;
    {
        TMemoryParsing taxAdd;
        defineTaxAdd(taxAdd);
        loadData(taxAdd, path);
    }
    TMemoryParsing declared;
    declared.LoadDefineFromFile(path);
    if (declared.FieldDefs()->Count() > 0)
        loadData(declared, path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("table.txt"), data, size);
    loadBoth(path, 2);
    loadBoth(path, 0);
    ParsingMode = 2;
    QFile::remove(path);
    return 0;
}
