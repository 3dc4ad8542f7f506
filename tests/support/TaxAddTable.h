/*
 * Builds the six-column tax-office table in code; the parallel arrays give each column its name,
 * caption and size.
 */
#pragma once

#include "DataParsing.h"
#include "TestHelpers.h"

#include <utility>

// The tax-office table as the records data module carries it.
inline void DefineTaxAdd(TMemoryParsing &table)
{
    table.SetName(u("mpTaxAdd"));
    table.SetRecordFormatName(u("TaxAdd.Dat"));
    table.SetWideCharFormat(true);
    table.SetpureTxtFile(false);
    const std::pair<const char *, const char *> fields[] = {
        {"R_01", "稽徵所代碼"}, {"R_02", "各區稽徵所"}, {"R_03", "各區稽徵所"},
        {"R_04", "各區稽徵所"}, {"R_05", ""},           {"NL", ""},
    };
    // Paired with fields by index: R_02 gets 24. A new column needs an entry in both arrays and a
    // higher loop bound.
    const quint32 sizes[] = {3, 24, 44, 20, 5, 2};
    for (size_t i = 0; i < 6; ++i)
        table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u(fields[i].first), sizes[i],
                               u(fields[i].second));
}
