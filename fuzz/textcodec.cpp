// The text decoders every file reader starts with: strict UTF-8 and the ANSI code page.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "TextCompat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QString text = plat::decodeUtf8Strict(bytes);
        if (text.toUtf8() != bytes)
            __builtin_trap(); // valid UTF-8 must survive a round trip
    } catch (const EEncodingError &) {
    }
    const QString ansi = plat::fromAnsi(bytes);
    (void)plat::toAnsi(ansi);
    (void)plat::trim(ansi);
    int err = 0;
    (void)plat::valInt64(ansi, &err);
    return 0;
}
