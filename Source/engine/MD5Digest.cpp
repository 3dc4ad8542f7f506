/*
 * Computes MD5 in one OpenSSL call and returns the 16 raw bytes; a failure empties OpenSSL's error
 * queue before raising, so no stale entry remains.
 */
#include "MD5Digest.h"

#include "Exceptions.h"

#include <openssl/err.h>
#include <openssl/evp.h>

QByteArray MD5Digest(const QByteArray &Data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(Data.constData(), size_t(Data.size()), md, &len, EVP_md5(), nullptr) != 1 || len != 16) {
        ERR_clear_error();
        throw Exception(QStringLiteral("MD5: EVP_Digest failed"));
    }
    return QByteArray(reinterpret_cast<const char *>(md), 16);
}
