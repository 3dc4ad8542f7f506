// The K01 road behind the format check: the key separator on the work copy, the loading
// into the records data module, the content rules and the composed error list.
#include "FuzzSupport.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "K01Verification.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TdmAllPages *module = new TdmAllPages; // one for the whole run, as in the program
    TdmAllPages &dm = *module;
    const QString work = fuzz::writeInput(QStringLiteral("ZELK1"), data, size);
    try {
        TK01VerifyInput input;
        input.ChosenFile = work;
        input.WorkCopy = work;
        input.MainBAN = QStringLiteral("04595257");
        input.VerifyType = QStringLiteral("1");
        input.StopAtFindings = false; // any bytes reach the loader and the content rules
        TZEL_Page130 rules;
        TError errors;
        VerifyK01WorkCopy(input, dm, rules, errors);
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
