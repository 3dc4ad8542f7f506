#include "AESCrypto.h"
#include "Base64.h"
#include "ElAES.h"
#include "MD5Digest.h"
#include "ProtectionTestSupport.h"
#include "SafeWriteFault.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace prot;

namespace {
// A wrong length is recorded as a test failure but does not stop the copy: at most N bytes are
// taken, and a short input leaves zeros at the end.
template <size_t N> std::array<quint8, N> toArray(const QByteArray &bytes)
{
    std::array<quint8, N> a{};
    EXPECT_EQ(bytes.size(), qsizetype(N));
    std::copy_n(reinterpret_cast<const quint8 *>(bytes.constData()),
                std::min<size_t>(N, size_t(bytes.size())), a.begin());
    return a;
}

QString hexOf(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

QByteArray bytesOf(const TAESBuffer &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), 16);
}

// Each call returns the same static object, so two references from it are aliases, and a call with
// another password would change both. Two instances side by side have to be built separately.
TAESCrypto &crypto(const char *password)
{
    static TAESCrypto c;
    c.SetPassword(u(password));
    return c;
}

// A device that claims more than it delivers, or accepts only a few bytes.
class ShortDevice final : public QIODevice
{
public:
    // claimed is what size() reports; delivered is one budget that reads and writes both use up.
    // With 40 and 20, code that goes by size() expects 40 bytes and runs dry after 20.
    ShortDevice(qint64 claimed, qint64 delivered) : m_claimed(claimed), m_left(delivered)
    {
        open(QIODevice::ReadWrite);
    }
    qint64 size() const override { return m_claimed; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, m_left);
        std::fill(data, data + n, 'x');
        m_left -= n;
        return n;
    }
    qint64 writeData(const char *, qint64 len) override
    {
        const qint64 n = std::min(len, m_left);
        m_left -= n;
        // A partial write reports its smaller count first; -1 follows only when nothing is left of
        // the budget.
        return n > 0 ? n : -1;
    }

private:
    qint64 m_claimed;
    qint64 m_left;
};
} // namespace

TEST(ElAES, Fips197AppendixC3)
{
    const QByteArray key = fromHex(u("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    const QByteArray plain = fromHex(u("00112233445566778899aabbccddeeff"));
    const QByteArray cipher = fromHex(u("8ea2b7ca516745bfeafc49904b496089")); // FIPS-197, C.3
    // Ties the vector table to the published value, so a damaged table shows here and not as a
    // cipher failure.
    EXPECT_EQ(cipher, fromHex(vec("fips197.c3.cipher")));
    // Each direction has its own key expansion, so both schedules are derived from this one
    // 256-bit key and checked apart.
    const TAESKey256 k = toArray<32>(key);
    EXPECT_EQ(bytesOf(AesEncryptBlock(toArray<16>(plain), AesExpandKey(k))), cipher);
    EXPECT_EQ(bytesOf(AesDecryptBlock(toArray<16>(cipher), AesExpandDecryptKey(k))), plain);
}

TEST(TAESCrypto, MatchesIndependentVectors)
{
    for (const char *tag : {"quillmorn", "cjk", "123456789"}) {
        const QString password =
            QString::fromLatin1(tag) == u("cjk") ? u("稅籍密碼ab") : QString::fromLatin1(tag);
        TAESCrypto c;
        c.SetPassword(password);
        const QByteArray prefix = QByteArray("aes.") + tag + '.';
        // These are the lengths where padding changes: 1 and 15 fill up one block, while 16 and 17
        // both give 32 bytes.
        for (int n : {1, 15, 16, 17})
            EXPECT_EQ(hexOf(c.Encrypt(pattern(n, 13, 5))), vec(prefix + "pattern" + QByteArray::number(n)))
                << tag << " " << n;
        EXPECT_EQ(c.EncryptStrToB64(u("abc")), vec(prefix + "abc.b64")) << tag;
        EXPECT_EQ(c.EncryptStrToHex(u("營利事業投資人")), vec(prefix + "text.hex")) << tag;

        // The derivation: the same cipher from the stream routine under the vector's key and IV.
        QByteArray plain = pattern(40, 3, 1);
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The key vector is 32 Latin-1 characters used as they stand, while the IV vector is
        // hexadecimal text for 16 bytes. Decoding the key in the same way could not fill its 32
        // bytes.
        AesCbcEncryptStream(in, 0, toArray<32>(vec(prefix + "key").toLatin1()),
                            toArray<16>(fromHex(vec(prefix + "iv"))), out);
        EXPECT_EQ(out.data(), c.Encrypt(plain)) << tag;
    }
}

TEST(TAESCrypto, LengthsAndRoundTrips)
{
    TAESCrypto &c = crypto("quillmorn");
    // Padding adds 1 to 16 bytes, so a length that is already a multiple of 16 gains a whole
    // block: 16 becomes 32. Empty input is the exception and stays empty.
    const std::pair<int, int> lengths[] = {{0, 0}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    for (const auto &[plain, cipher] : lengths)
        EXPECT_EQ(c.Encrypt(pattern(plain, 5, 9)).size(), cipher) << plain;
    for (int n = 0; n <= 64; ++n) {
        const QByteArray plain = pattern(n, 7, n);
        EXPECT_EQ(c.Decrypt(c.Encrypt(plain)), plain) << n;
    }
    // 200003 bytes are 12500 blocks and 3 bytes over, so the cipher text has 200016 bytes. The
    // vector holds only its digest.
    const QByteArray large = pattern(200003, 31, 7);
    const QByteArray largeCipher = c.Encrypt(large);
    EXPECT_EQ(QString::fromLatin1(MD5Digest(largeCipher).toHex()), vec("aes.quillmorn.pattern200003.md5"));
    EXPECT_EQ(c.Decrypt(largeCipher), large);
    EXPECT_EQ(c.EncryptStrToB64(QString()), QString());
}

TEST(TAESCrypto, DecryptionChecksOnlyTheLength)
{
    TAESCrypto &c = crypto("quillmorn");
    EXPECT_EQ(errorOf([&] { c.Decrypt(QByteArray(15, 'a')); }), u("Invalid buffer size for decryption"));
    EXPECT_EQ(errorOf([&] { c.Decrypt(QByteArray(17, 'a')); }), u("Invalid buffer size for decryption"));
    // errorOf compares the message alone. This block fixes the type as well, since any other
    // exception would pass the handler and fail the test.
    try {
        c.Decrypt(QByteArray(17, 'a'));
        ADD_FAILURE();
    } catch (const EAESError &) {
    }
    EXPECT_TRUE(c.Decrypt(QByteArray()).isEmpty());

    // A wrong password is not refused, because nothing in the cipher text tells it from the right
    // one. Between 1 and 16 bytes still come off the end as padding, so 48 bytes give 32 to 47.
    TAESCrypto wrong;
    wrong.SetPassword(u("quillmorx"));
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const QByteArray cipher = c.Encrypt(pattern(int(rng() % 100), int(rng() % 250) + 1, i));
        const qsizetype n = wrong.Decrypt(cipher).size();
        EXPECT_GE(n, cipher.size() - 16);
        EXPECT_LE(n, cipher.size() - 1);
    }
}

TEST(TAESCrypto, StreamPositions)
{
    TAESCrypto &c = crypto("quillmorn");
    QByteArray plain = pattern(40, 3, 3);
    QBuffer in(&plain);
    in.open(QIODevice::ReadOnly);
    in.seek(20);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    c.EncryptStream(in, out);
    EXPECT_EQ(out.data(), c.Encrypt(plain)); // the whole stream, not from position 20

    // Decryption starts at the current position, unlike encryption. Without the seek past these 16
    // bytes they would be deciphered as the first block.
    QByteArray withPrefix = QByteArray(16, 'p') + c.Encrypt(plain);
    QBuffer cin(&withPrefix);
    cin.open(QIODevice::ReadOnly);
    cin.seek(16);
    QBuffer plainOut;
    plainOut.open(QIODevice::WriteOnly);
    c.DecryptStream(cin, plainOut);
    EXPECT_EQ(plainOut.data(), plain);

    cin.seek(cin.size()); // at the end: nothing, not the whole stream again
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    c.DecryptStream(cin, none);
    EXPECT_TRUE(none.data().isEmpty());

    TAESCrypto other;
    other.SetPassword(u("quillmorn"));
    EXPECT_EQ(other.Encrypt(plain), c.Encrypt(plain));
    EXPECT_EQ(other.EncryptStreamToB64(in), c.EncryptStrToB64(QString::fromLatin1(plain)).toLatin1());
}

TEST(TAESCrypto, ShortReadsAndWrites)
{
    TAESCrypto &c = crypto("quillmorn");
    ShortDevice shortSource(40, 20);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(errorOf([&] { c.EncryptStream(shortSource, out); }), u("Stream read error"));

    QByteArray plain = pattern(40, 1, 1);
    QBuffer in(&plain);
    in.open(QIODevice::ReadOnly);
    // The 40 plain bytes need 48 bytes of cipher text and this destination takes 10, so the
    // shortage must be raised and not leave a cut-off result.
    ShortDevice shortDest(0, 10);
    EXPECT_EQ(errorOf([&] { c.EncryptStream(in, shortDest); }), u("Stream write error"));
}

TEST(TAESCrypto, TextForms)
{
    TAESCrypto &c = crypto("quillmorn");
    const QByteArray withBom = QByteArray("\xEF\xBB\xBF") + u("稅籍").toUtf8();
    const QByteArray b64 = QByteArray(c.EncryptStrToB64(QString::fromLatin1("x")).toLatin1());
    EXPECT_EQ(c.DecryptB64ToStr(b64), u("x"));
    // The same cipher text is read by both text routes: the Base64 one keeps a leading byte order
    // mark as U+FEFF, the hexadecimal one drops it.
    const QByteArray bomCipher = c.Encrypt(withBom);
    EXPECT_EQ(c.DecryptB64ToStr(TBase64::Encode(bomCipher, true).toLatin1()),
              QString(QChar(0xFEFF)) + u("稅籍"));
    EXPECT_EQ(c.DecryptHexToStr(bomCipher.toHex()), u("稅籍"));
    EXPECT_EQ(c.DecryptHexToStr(bomCipher.toHex().toUpper()), u("稅籍"));
    EXPECT_EQ(c.DecryptHexToStr(c.EncryptStrToHex(u("營利")).toLatin1()), u("營利"));
    // A bad pair would otherwise decipher zero bytes into garbage.
    QByteArray bad = bomCipher.toHex();
    bad[5] = 'g';
    EXPECT_EQ(errorOf([&] { c.DecryptHexToStr(bad); }), u("Wrong character in hexadecimal message"));
    // An odd number of digits leaves half a pair, which is refused with the same message as a bad
    // digit.
    EXPECT_EQ(errorOf([&] { c.DecryptHexToStr("abc"); }), u("Wrong character in hexadecimal message"));
    EXPECT_EQ(errorOf([&] { c.DecryptB64ToBytes("YW*j"); }), u("Wrong character in decoded message"));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.write("ab");
    c.DecryptB64ToStream(QString::fromLatin1(b64), out);
    EXPECT_EQ(out.data(), QByteArray("abx"));
}

TEST(TAESCrypto, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TAESCrypto &c = crypto("quillmorn");
    const QString in = dir.filePath(u("in.bin"));
    const QString out = dir.filePath(u("out.bin"));
    const QString missing = dir.filePath(u("missing.bin"));

    EXPECT_EQ(errorOf([&] { c.EncryptFile(missing, out); }), u("File not found:") + missing);
    EXPECT_EQ(errorOf([&] { c.DecryptFile(missing, out); }), u("File not found:") + missing);
    EXPECT_FALSE(QFile::exists(out));

    const QByteArray plain = pattern(100000, 17, 2);
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(plain);
    f.close();
    EXPECT_TRUE(c.EncryptFile(in, out));
    EXPECT_EQ(readWholeFile(out), c.Encrypt(plain));

    // The same path for input and output: the input is read whole before it is replaced.
    EXPECT_TRUE(c.EncryptFile(in, in));
    EXPECT_EQ(readWholeFile(in), c.Encrypt(plain));
    EXPECT_TRUE(c.DecryptFile(in, in));
    EXPECT_EQ(readWholeFile(in), plain);

    // A failed decryption leaves the earlier output as it was and no temporary file behind.
    QFile odd(in);
    // Opening for writing empties the file first, so it holds exactly 17 bytes, which is no whole
    // number of blocks.
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write(QByteArray(17, 'z'));
    odd.close();
    const QByteArray before = readWholeFile(out);
    EXPECT_EQ(errorOf([&] { c.DecryptFile(in, out); }), u("Invalid buffer size for decryption"));
    EXPECT_EQ(readWholeFile(out), before);
    // Only in.bin and out.bin may remain. Hidden entries are counted too, so a leftover with a
    // hidden name would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A full disk while a file is enciphered keeps the earlier output and names the cause.
TEST(TAESCrypto, AFailedSaveOfAFileKeepsTheOldOutput)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u("plain.txt"));
    const QString out = dir.filePath(u("out.bin"));
    for (const QString &path : {in, out}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(path == in ? QByteArray(100, 'p') : QByteArray("old"));
    }
    TAESCrypto c;
    c.SetPassword(u("secret"));
    const std::pair<plat::SafeWriteStep, const char *> steps[] = {{plat::SafeWriteStep::Write, "write"},
                                                                  {plat::SafeWriteStep::Rename, "rename"}};
    for (const auto &[step, what] : steps) {
        const SafeWriteFaultScope fault(step);
        const QString expected = u("無法寫入檔案 ") + out + u(" (") + QString::fromLatin1(what) + u(": ") +
                                 systemErrorText(ENOSPC) + u(")");
        EXPECT_EQ(errorOf([&] { c.EncryptFile(in, out); }), expected);
        EXPECT_EQ(readWholeFile(out), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}
