/*
 * Lists the receipt files of a folder and decodes one into its fields. ReadReceiptFile checks step
 * by step, from existence and size through the bytes and both decodings to the field count, and
 * fills Fields only after the last check; on failure Fields is empty and Error is set.
 */
#include "ReceiptFiles.h"

#include "Base64.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "TextCompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString ReceiptListItem(const QString &FileName)
{
    return FileName.section(QLatin1Char('.'), 0, 0);
}

QStringList ListReceiptFiles(const QString &Folder)
{
    QStringList files;
    QSet<QString> items;
    const QStringList names = QDir(Folder).entryList(QStringList{QStringLiteral("*.rpt")},
                                                     QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QString &name : names) {
        const QString item = ReceiptListItem(name);
        // "12345678.1.rpt" and "12345678.2.rpt" share the item "12345678"; as the names come
        // sorted, the first one is kept.
        if (!IsBusinessNoValid(item.left(8)) || name.section(QLatin1Char('.'), -1) != QLatin1String("rpt") ||
            items.contains(item))
            continue;
        items.insert(item);
        files << name;
    }
    return files;
}

bool ReadReceiptFile(const QString &FileName, QStringList &Fields, QString &Error)
{
    Fields.clear();
    QFile file(FileName);
    const QFileInfo info(FileName);
    if (!info.isFile()) {
        Error = QStringLiteral("來源檔案不存在!!");
        return false;
    }
    if (info.size() > MaxReceiptFileSize) {
        Error = QStringLiteral("收執聯檔案過大");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed.
    const QByteArray raw = file.read(MaxReceiptFileSize + 1);
    if (raw.size() > MaxReceiptFileSize) {
        Error = QStringLiteral("收執聯檔案過大");
        return false;
    }
    // Must precede fromLatin1, which turns every byte into a character without complaint.
    for (char c : raw) {
        if (static_cast<unsigned char>(c) > 127) {
            Error = QStringLiteral("收執聯檔案不是Base64文字");
            return false;
        }
    }
    try {
        const QByteArray plain = TBase64::Decode(QString::fromLatin1(raw));
        const QString text = plat::decodeUtf8Strict(plain);
        qsizetype end = text.indexOf(QLatin1Char('\n'));
        QString line = end < 0 ? text : text.left(end);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Empty parts are kept, so "a||c" counts as three fields. Text after the first line is
        // ignored.
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() != ReceiptFieldCount) {
            Error = QStringLiteral("收執聯檔案欄位數不符");
            return false;
        }
        Fields = fields;
        return true;
    } catch (const Exception &e) {
        Error = e.message();
        return false;
    }
}
