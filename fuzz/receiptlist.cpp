// The receipt list of the receipt menu: the names of the files in the receipt folder. Each
// line of the input names one file made in an empty folder.
#include "FuzzSupport.h"

#include "IdCheck.h"
#include "ReceiptFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = QDir(fuzz::workDir()).filePath(QStringLiteral("receipts"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line);
        // Only what a folder can hold.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || line.size() > 255)
            continue;
        QFile file(QDir(folder).filePath(name));
        (void)file.open(QIODevice::WriteOnly);
    }
    const QStringList files = ListReceiptFiles(folder);
    QSet<QString> items;
    for (const QString &name : files) {
        const QString item = ReceiptListItem(name);
        if (!name.endsWith(QLatin1String(".rpt")) || !IsBusinessNoValid(item.left(8)) ||
            items.contains(item) || !QFile::exists(QDir(folder).filePath(name)))
            __builtin_trap(); // only receipt files, one per item
        items.insert(item);
        QStringList fields;
        QString error;
        if (ReadReceiptFile(QDir(folder).filePath(name), fields, error))
            __builtin_trap(); // every file here is empty
    }
    QDir(folder).removeRecursively();
    return 0;
}
