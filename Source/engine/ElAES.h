#pragma once

#include "Exceptions.h"

#include <QtGlobal>

#include <array>
#include <memory>

class QIODevice;
struct evp_cipher_ctx_st;

// AES-256 (FIPS-197, 14 rounds) on single blocks, and CBC over whole streams with this
// system's rule for the final block: an empty input gives an empty output, every other input
// gets a PKCS#7 final block, and decryption looks only at the last byte of the last block.
// The cipher itself is OpenSSL's.

using TAESKey256 = std::array<quint8, 32>;
using TAESBuffer = std::array<quint8, 16>;

// Raised only for a cipher text whose length is not a multiple of 16.
class EAESError : public Exception
{
public:
    using Exception::Exception;
};

namespace ElAESDetail {
struct CipherContextFree
{
    void operator()(evp_cipher_ctx_st *ctx) const;
};
using CipherContext = std::unique_ptr<evp_cipher_ctx_st, CipherContextFree>;
} // namespace ElAESDetail

// The key schedules. Each holds a cipher context keyed once; one schedule must not be used
// from two threads at a time.
class TAESExpandedKey256
{
public:
    explicit TAESExpandedKey256(const TAESKey256 &Key);
    evp_cipher_ctx_st *Context() const { return FContext.get(); }

private:
    ElAESDetail::CipherContext FContext;
};

class TAESExpandedDecryptKey256
{
public:
    explicit TAESExpandedDecryptKey256(const TAESKey256 &Key);
    evp_cipher_ctx_st *Context() const { return FContext.get(); }

private:
    ElAESDetail::CipherContext FContext;
};

TAESExpandedKey256 AesExpandKey(const TAESKey256 &Key);
TAESExpandedDecryptKey256 AesExpandDecryptKey(const TAESKey256 &Key);

TAESBuffer AesEncryptBlock(const TAESBuffer &InBuf, const TAESExpandedKey256 &Key);
TAESBuffer AesDecryptBlock(const TAESBuffer &InBuf, const TAESExpandedDecryptKey256 &Key);

// Count 0: the whole source from position 0; otherwise min(Count, size - position) bytes
// from the current position. The output is written at Dest's position. Short reads raise
// EStreamError "Stream read error", short writes "Stream write error"; bytes written before
// a failure stay in Dest.
void AesCbcEncryptStream(QIODevice &Source, qint64 Count, const TAESKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest);
void AesCbcEncryptStream(QIODevice &Source, qint64 Count, const TAESExpandedKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest);
// A length that is not a multiple of 16 raises EAESError "Invalid buffer size for
// decryption" before anything is read. The final block's last byte p (1 to 15) keeps its
// first 16 - p bytes; any other value drops the block. Nothing else is checked, so a wrong
// key yields bytes, not an error.
void AesCbcDecryptStream(QIODevice &Source, qint64 Count, const TAESKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest);
void AesCbcDecryptStream(QIODevice &Source, qint64 Count, const TAESExpandedDecryptKey256 &Key,
                         const TAESBuffer &IV, QIODevice &Dest);
