// The format check of filing files against the compiled-in record definitions, on the
// input as a K01 file, with the table given and with the table read from the file.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "MediaFormat.h"

#include <QFile>

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const nlohmann::ordered_json definitions = LoadJsonDefs();
    if (definitions.is_null())
        __builtin_trap(); // the shipped definitions must load
    const QString path = fuzz::writeInput(QStringLiteral("input.K01"), data, size);
    const TFormatMessageEvent report = [](QObject *, const TFormatReport &msg) {
        if (msg.Text().isEmpty())
            __builtin_trap(); // a report is never empty
    };
    const bool overlong = fuzz::longestLine(data, size) > (1 << 20) + 3; // a byte-order mark is not counted
    for (const QString &table : {QStringLiteral("K01"), QString()}) {
        try {
            const int result = CheckMediaFileFormat(path, definitions, true, table, report);
            if (result < 0 || result > 5 || result == 4)
                __builtin_trap();
            if (overlong && result == 0)
                __builtin_trap(); // no value of the definitions fits a line of 1 MiB
        } catch (const Exception &) {
        }
    }
    QFile::remove(path);
    return 0;
}
