#pragma once

#include <QString>

// The business number and file extension of the K01 file being verified, as the records data
// module holds them (FMainBAN, TxtExt). The error list, its text file and its PDF read them
// here only.
QString CurrentMainBAN();
QString CurrentTxtExt();
// Sets both; the verify road calls it when it sets the data module's fields.
void SetCurrentVerifyFile(const QString &mainBAN, const QString &txtExt);

// text as one part of a file name: path separators and control characters become "_".
QString FileNamePart(const QString &text);
