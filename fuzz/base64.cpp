// Base64 decoding: a decoded text must encode back to the same letters.
#include "FuzzSupport.h"

#include "Base64.h"
#include "Exceptions.h"

// Latin-1 and UTF-8 readings of the input are tried in turn, and an Exception ends only the
// current one. The round trip is judged on decoded bytes, so the accepted text itself is not
// compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromLatin1(input), QString::fromUtf8(input)}) {
        try {
            const QByteArray bytes = TBase64::Decode(text);
            const QByteArray again = TBase64::Decode(TBase64::Encode(bytes, true));
            if (again != bytes)
                __builtin_trap();
            if (TBase64::Decode(TBase64::NewLineAfterColumn(TBase64::Encode(bytes, false), 76)) != bytes)
                __builtin_trap();
        } catch (const Exception &) {
        }
    }
    return 0;
}
