#pragma once

#include <QString>
#include <QtGlobal>

// Generator of valid K01 filing files for benchmarks and tests: card 00, card 01 (data year
// "114"), card 02, then one card-03 line per investor with Chinese names, valid business
// numbers and personal IDs, and amounts that add up (each investor's total, and card 01's
// capital equation against the sum of the investments). UTF-8 without byte-order mark, every
// line ended by CR LF. The same options always give the same file.

struct TGenK01Options
{
    qint64 InvestorLines = 0; // card-03 lines, serials "0000002" upward (at most 9,999,998)
    quint64 Seed = 114;
    QString Ban; // the filer's business number; empty: one drawn from the seed
};

// Writes the file and returns the filer's business number. Raises Exception when the file
// cannot be written or the options are out of range.
QString GenerateK01File(const QString &path, const TGenK01Options &options);

// A valid business number / personal ID drawn from the seed.
QString GenBusinessNo(quint64 seed);
QString GenPersonalId(quint64 seed);
