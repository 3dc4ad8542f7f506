// Receipt files of the receipt menu: Base64 of one line of ten "|"-separated fields.
#include "FuzzSupport.h"

#include "ReceiptFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("04595257.rpt"), data, size);
    QStringList fields;
    QString error;
    const bool read = ReadReceiptFile(path, fields, error);
    if (read != error.isEmpty() || (read && fields.size() != ReceiptFieldCount))
        __builtin_trap(); // either ten fields or a reason
    QFile::remove(path);
    return 0;
}
