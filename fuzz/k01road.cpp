// The K01 road behind the format check: the key separator on the work copy, the loading
// into the records data module, the content rules and the composed error list.
#include "FuzzSupport.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "StructFile.h"
#include "WorkCopy.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TdmAllPages *module = new TdmAllPages; // one for the whole run, as in the program
    TdmAllPages &dm = *module;
    const QString work = fuzz::writeInput(QStringLiteral("ZELK1"), data, size);
    try {
        InsertKeySeparator(work);
        dm.FatalErrorMessage.clear();
        dm.FatalErrorCount = 0;
        dm.FatalError = false;
        dm.FMainBAN = QStringLiteral("04595257");
        dm.TxtExt = QStringLiteral(".K01");
        dm.sfK01->SetDataFileName(work);
        dm.Clear();
        dm.sfK01->Execute();
        TZEL_Page130 rules;
        rules.SetData(dm.srPage13C1, dm.srPage13C2, dm.srPage13C3);
        rules.Verify();
        TError errors;
        errors.InportError(rules.ClassError());
        const QString composed = errors.ComposeErrorStr();
        if (errors.Count() > 0 && composed.isEmpty())
            __builtin_trap();
        (void)rules.ClassError()->ComposeErrorStr();
    } catch (const Exception &) {
    }
    dm.Clear();
    QFile::remove(work);
    return 0;
}
