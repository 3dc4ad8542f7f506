#pragma once

#include <QString>

// The business number and file extension of the K01 file being verified, as the records data
// module holds them (FMainBAN, TxtExt); empty while there is no data module.
QString CurrentMainBAN();
QString CurrentTxtExt();

// text as one part of a file name: path separators and control characters become "_".
QString FileNamePart(const QString &text);
