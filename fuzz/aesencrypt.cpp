// Enciphered K01 files: the "AES," container (with and without the fallback to the
// block-chaining format), the block-chaining decipher on its own, and the container's
// enciphered header.
#include "FuzzSupport.h"

#include "AESEncrypt.h"
#include "CBCEncrypt.h"
#include "Exceptions.h"

#include <QBuffer>

namespace {
void decipher(TCBCEncrypt &cipher, const QByteArray &input)
{
    try {
        cipher.DecryptByString(input);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        cipher.SaveToStream(out);
        (void)cipher.getString();
    } catch (const Exception &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool allowCBC : {true, false}) {
        TAESEncrypt aes;
        aes.SetPW("123456789");
        aes.SetAllowCBC(allowCBC);
        decipher(aes, input);
        (void)aes.DecryptHeader().Id();
    }
    TCBCEncrypt cbc;
    cbc.SetPW("123456789");
    decipher(cbc, input);

    TAESHeader header;
    for (const QString &text : {QString::fromLatin1(input), QString::fromUtf8(input)}) {
        try {
            header.ReadHeader(text);
        } catch (const Exception &) {
        }
    }
    return 0;
}
