#pragma once

#include "ReceiptFiles.h"
#include "dmUpLoad.h"

#include <QString>

// The filing road: login, query, the archive posted in pieces, and the receipt file.
//
// The service is reached at the filing host (setting FilingHost; FilingTestHost while
// DebugFlag is on) followed by the path of the media type (settings FilingQueryPath<M> and
// FilingUploadPath<M>, for "K" "/zel/k01Query?" and "/zel/k01Upload?", for "A" "/zel/a01Query?"
// and "/zel/a01Upload?"; any other media type gets the host alone).

// Size of one upload piece.
constexpr qint64 UploadPieceSize = 2097152;
// The wait form's text while the filing goes up.
inline const QString UploadWaitText = QStringLiteral("申報資料檔案上傳中...請稍候...");

QString FilingHost();
QString FilingQueryAddress(const QString &MediaType);
QString FilingUploadAddress(const QString &MediaType);

// The whole road for the filing work copy F of business B: login, query, upload, messages.
void UploadFiling(const QString &MediaType, const QString &FileName, const QString &BAN,
                  const QString &DataYear, const QString &RecordCount);

// Archives F, posts it in pieces to Address with the common parameters and, after the last
// piece, writes the receipt file. True only when every piece was accepted and the receipt file
// was written. The archive, its pieces and the Base64 file are deleted on every path.
bool UploadFileInPieces(const QString &Address, const TRequestParams &Common, const QString &FileName,
                        const QString &CertType, const QString &BAN, const QString &MediaType,
                        const QString &RecordCount);

// Writes the pieces of PieceSize bytes as FileName + "." + n (n from 1); the last one holds the
// rest. Raises Exception when the file cannot be read or a piece cannot be written.
void SplitFileInPieces(const QString &FileName, qint64 PieceSize);
// The number of pieces of a file of that size (at least 1).
int PieceCount(qint64 FileSize, qint64 PieceSize);

// Base64 (mode 0, lines of 76 characters) or decoded bytes (mode 1) of Source into Dest (blank:
// Source with the extension ".sb", deleted again afterwards); Text is what Dest held. Raises
// "檔案加／解密失敗" on any error.
void Base64ConvertFile(const QString &Source, const QString &Dest, int Mode, QString &Text);

// The file's size in bytes; raises Exception when it cannot be opened.
qint64 FileSizeByName(const QString &FileName);
