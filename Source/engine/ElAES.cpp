/*
 * Runs AES-256 in CBC mode through OpenSSL, for single blocks and for Qt streams. An expanded key
 * object holds an OpenSSL context that is keyed once for one direction; each operation restarts
 * the chain on it with its own vector and then feeds it whole blocks. OpenSSL's padding is off,
 * and the stream routines add and remove the padding themselves. Since operations change the
 * context even through a const key, one key object must not serve two operations at the same time.
 */
#include "ElAES.h"

#include "ProtectionStreams.h"

#include <QIODevice>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>

namespace {
constexpr qint64 ChunkSize = 64 * 1024; // a multiple of the block size

[[noreturn]] void CipherFailure(const char *what)
{
    // OpenSSL's error queue belongs to the thread, so entries left in it could be taken for the
    // failure of a later, unrelated call.
    ERR_clear_error();
    throw Exception(QStringLiteral("AES: %1 failed").arg(QString::fromLatin1(what)));
}

// enc is 1 to encipher and 0 to decipher. No vector is given yet, so Restart must run before the
// first data. A failure after the allocation still frees the context, as ctx owns it.
ElAESDetail::CipherContext NewContext(const TAESKey256 &key, int enc)
{
    ElAESDetail::CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        CipherFailure("EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), nullptr, enc) != 1)
        CipherFailure("EVP_CipherInit_ex");
    if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        CipherFailure("EVP_CIPHER_CTX_set_padding");
    return ctx;
}

// Restarts the chain on a keyed context; the key schedule is kept.
void Restart(evp_cipher_ctx_st *ctx, const quint8 *iv, int enc)
{
    // Null for cipher and key leaves both as they are; just the vector and the direction are given
    // anew.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, enc) != 1)
        CipherFailure("EVP_CipherInit_ex");
    if (EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        CipherFailure("EVP_CIPHER_CTX_set_padding");
}

// Whole blocks only, so the context never holds bytes back.
void Run(evp_cipher_ctx_st *ctx, const char *in, char *out, qint64 size)
{
    // The length goes to OpenSSL as an int, which the callers respect by passing at most one
    // chunk. With whole blocks and no padding, output and input are equally long, so a different
    // outLen counts as a failure.
    int outLen = 0;
    if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out), &outLen,
                         reinterpret_cast<const unsigned char *>(in), int(size)) != 1 ||
        outLen != int(size))
        CipherFailure("EVP_CipherUpdate");
}

// The length the stream routines work on (see the header).
qint64 StreamLength(QIODevice &source, qint64 count)
{
    // A count of 0 means the whole stream from its start, whatever the position. Other counts
    // begin at the current position and are cut to what is left: size 100, position 40 and count
    // 80 give 60. A negative count gives 0.
    if (count == 0) {
        if (!source.seek(0))
            throw EStreamError(QStringLiteral("Stream read error"));
        return std::max<qint64>(0, source.size());
    }
    const qint64 left = std::max<qint64>(0, source.size() - source.pos());
    return std::clamp<qint64>(count, 0, left);
}

// Working buffers of plain and cipher text, overwritten when the routine ends.
struct Buffers
{
    QByteArray in{ChunkSize, Qt::Uninitialized};
    QByteArray out{ChunkSize, Qt::Uninitialized};
    // Being a destructor, this also runs when a read, a write or the cipher raises.
    ~Buffers()
    {
        ProtectionStreams::Wipe(in);
        ProtectionStreams::Wipe(out);
    }
};
} // namespace

void ElAESDetail::CipherContextFree::operator()(evp_cipher_ctx_st *ctx) const
{
    EVP_CIPHER_CTX_free(ctx);
}

TAESExpandedKey256::TAESExpandedKey256(const TAESKey256 &Key) : FContext(NewContext(Key, 1)) {}

TAESExpandedDecryptKey256::TAESExpandedDecryptKey256(const TAESKey256 &Key) : FContext(NewContext(Key, 0)) {}

TAESExpandedKey256 AesExpandKey(const TAESKey256 &Key)
{
    return TAESExpandedKey256(Key);
}

TAESExpandedDecryptKey256 AesExpandDecryptKey(const TAESKey256 &Key)
{
    return TAESExpandedDecryptKey256(Key);
}

// One block in CBC with a zero vector is the bare block cipher.
TAESBuffer AesEncryptBlock(const TAESBuffer &InBuf, const TAESExpandedKey256 &Key)
{
    const TAESBuffer zero{};
    TAESBuffer out{};
    Restart(Key.Context(), zero.data(), 1);
    Run(Key.Context(), reinterpret_cast<const char *>(InBuf.data()), reinterpret_cast<char *>(out.data()),
        16);
    return out;
}

TAESBuffer AesDecryptBlock(const TAESBuffer &InBuf, const TAESExpandedDecryptKey256 &Key)
{
    const TAESBuffer zero{};
    TAESBuffer out{};
    Restart(Key.Context(), zero.data(), 0);
    Run(Key.Context(), reinterpret_cast<const char *>(InBuf.data()), reinterpret_cast<char *>(out.data()),
        16);
    return out;
}

void AesCbcEncryptStream(QIODevice &Source, qint64 Count, const TAESKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest)
{
    // The temporary key lives until the call has returned, so its context remains valid
    // throughout.
    AesCbcEncryptStream(Source, Count, AesExpandKey(Key), IV, Dest);
}

void AesCbcEncryptStream(QIODevice &Source, qint64 Count, const TAESExpandedKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest)
{
    qint64 left = StreamLength(Source, Count);
    // Empty input produces no output at all, not even a padding block; deciphering likewise
    // returns early for it.
    if (left == 0)
        return;
    evp_cipher_ctx_st *ctx = Key.Context();
    Restart(ctx, IV.data(), 1);
    Buffers buf;
    QByteArray &in = buf.in;
    QByteArray &out = buf.out;
    while (left >= 16) {
        // Takes whole blocks and leaves the remainder for the final one. For 40 bytes n is 32, and
        // the 8 left over are joined by 8 bytes of value 8, giving 48 bytes. An input of 32 bytes
        // also gives 48, its last block being pure padding.
        const qint64 n = std::min(ChunkSize, left - left % 16);
        ProtectionStreams::ReadExact(Source, in.data(), n);
        Run(ctx, in.constData(), out.data(), n);
        ProtectionStreams::WriteExact(Dest, out.constData(), n);
        left -= n;
    }
    // The final block always follows: the r remaining bytes and 16 - r pad bytes of 16 - r.
    char last[16];
    ProtectionStreams::ReadExact(Source, last, left);
    std::fill(last + left, last + 16, char(16 - left));
    Run(ctx, last, out.data(), 16);
    ProtectionStreams::Wipe(last, sizeof last);
    ProtectionStreams::WriteExact(Dest, out.constData(), 16);
}

void AesCbcDecryptStream(QIODevice &Source, qint64 Count, const TAESKey256 &Key, const TAESBuffer &IV,
                         QIODevice &Dest)
{
    AesCbcDecryptStream(Source, Count, AesExpandDecryptKey(Key), IV, Dest);
}

void AesCbcDecryptStream(QIODevice &Source, qint64 Count, const TAESExpandedDecryptKey256 &Key,
                         const TAESBuffer &IV, QIODevice &Dest)
{
    qint64 left = StreamLength(Source, Count);
    if (left == 0)
        return;
    // Checked before the first read, so a wrong length leaves Dest untouched.
    if (left % 16 != 0)
        throw EAESError(QStringLiteral("Invalid buffer size for decryption"));
    evp_cipher_ctx_st *ctx = Key.Context();
    Restart(ctx, IV.data(), 0);
    Buffers buf;
    QByteArray &in = buf.in;
    QByteArray &out = buf.out;
    while (left > 0) {
        const qint64 n = std::min(ChunkSize, left);
        ProtectionStreams::ReadExact(Source, in.data(), n);
        Run(ctx, in.constData(), out.data(), n);
        left -= n;
        // Padding can sit only in the final block, so earlier chunks are written out whole.
        if (left > 0) {
            ProtectionStreams::WriteExact(Dest, out.constData(), n);
            continue;
        }
        // Last chunk: everything but its last block, then what the pad byte leaves of it.
        ProtectionStreams::WriteExact(Dest, out.constData(), n - 16);
        // The last byte tells how much of the final block is padding: 8 keeps its first 8 bytes.
        // Values outside 1 to 15, among them 16 for a block of pure padding, leave nothing of it
        // to write.
        const int p = quint8(out.at(n - 1));
        if (p >= 1 && p <= 15)
            ProtectionStreams::WriteExact(Dest, out.constData() + n - 16, 16 - p);
    }
}
