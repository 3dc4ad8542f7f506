// The sniffing of K01 files before they are read: the owner check (UTF-8 and ANSI), the
// signature test and the cut at a record type.
#include "FuzzSupport.h"

#include "EngineModes.h"
#include "Exceptions.h"
#include "TAXVar.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("owner.K01"), data, size);
    for (int mode : {2, 0}) {
        ParsingMode = mode;
        try {
            (void)CheckK01FileOwner(path, QStringLiteral("12345675"));
        } catch (const Exception &) {
        }
        if (StructEncodingMode != 1)
            __builtin_trap(); // the sniff puts the encoding mode back
    }
    ParsingMode = 2;
    (void)HasUtf8Signature(path);
    try {
        (void)CutFileAtRecordType(path, QStringLiteral("0000001"));
    } catch (const Exception &) {
    }
    QFile::remove(path);
    return 0;
}
