#pragma once

#include <QString>

// Prepares the work copy of a K01 file for loading: every line (UTF-8, a byte-order mark
// skipped; lines end at CR LF, LF or CR) gets a "|" after its twelfth character, or at its
// end when it has twelve or fewer, and the file is written back as UTF-8 without byte-order
// mark, every line ended by CR LF. Raises EEncodingError on text that is not UTF-8 and
// Exception when the file cannot be read or written; the file is unchanged then.
void InsertKeySeparator(const QString &FileName);
