#include "Encrypts.h"
#include "ProtectionSettings.h"
#include "ProtectionTestSupport.h"

#include <QTemporaryDir>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

using namespace prot;

namespace {
// The shipped files made apart from the program, as make_fixtures.py makes jaf_aes.dat: tax
// type JAF under the defaults of the settings, with OpenSSL's MD5 and AES-256-CBC and zlib's
// CRC-32 (the texts are ASCII, so the ANSI code page changes nothing).
const QByteArray kShippedPassword = "quillmorn";
const QByteArray kSalt = "GlimmerHarvests";
const QByteArray kSharedHead = "k01/zel/h7q2mx";

QByteArray Md5(const QByteArray &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_md5(), nullptr) != 1) {
        ADD_FAILURE() << "EVP_Digest failed";
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

// AES-256-CBC with PKCS#7 under the key and vector that the password gives; nothing enciphers
// to nothing.
QByteArray Aes(const QByteArray &password, const QByteArray &plain)
{
    if (plain.isEmpty())
        return {};
    const QByteArray key = Md5(password + kSalt).toHex().toUpper();
    QByteArray reversed = password;
    std::reverse(reversed.begin(), reversed.end());
    const QByteArray iv = Md5(reversed + kSalt);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    QByteArray out(plain.size() + 16, '\0');
    int head = 0, tail = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    if (!ctx || key.size() != 32 ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), to, &head, in, int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), to + head, &tail) != 1) {
        ADD_FAILURE() << "AES-256-CBC failed";
        return {};
    }
    out.resize(head + tail);
    return out;
}

// The protected-file format with its CRC text and an AES body.
QByteArray ProtectedJaf(const QByteArray &plain)
{
    const QByteArray &pw = kShippedPassword;
    const QByteArray pwDigest = Md5(Aes(pw, pw).toHex().toUpper());
    const QByteArray headDigest = Md5(Aes(pw, kSharedHead).toHex().toUpper());
    QByteArray image(16, '\0');
    for (int i = 0; i < 16; ++i)
        image[i] = char(headDigest.at(i) ^ pwDigest.at(i));
    image += Aes(pw, plain);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(image.constData()), uInt(image.size()));
    return QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0').toUpper() + image;
}

QByteArray shipped(const char *name)
{
    return readWholeFile(QStringLiteral(K01_SHIPPED_FILES_DIR "/") + QString::fromLatin1(name));
}

// Works from file to file: tax type, password and both names must be set before Decrypt. The
// result is read into memory before the temporary directory is removed on return.
QByteArray decipherShipped(const char *name)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    TEncrypt e;
    e.SetTax(TTaxType::JAF);
    e.SetPW(TProtectionSettings::ShippedFilePassword());
    e.SetFileSource(QStringLiteral(K01_SHIPPED_FILES_DIR "/") + QString::fromLatin1(name));
    e.SetFileDestination(dir.filePath(QStringLiteral("plain.csv")));
    e.Decrypt();
    return readWholeFile(dir.filePath(QStringLiteral("plain.csv")));
}

QByteArray resource(const char *name)
{
    return readWholeFile(QStringLiteral(K01_RESOURCES_DIR "/") + QString::fromLatin1(name));
}
} // namespace

TEST(ShippedFiles, TheIndependentRecipeMakesTheScriptsJafFixture)
{
    EXPECT_EQ(ProtectedJaf(fixture("protected_plain.csv")), fixture("jaf_aes.dat"));
}

TEST(ShippedFiles, K01DatDeciphersToTheCatalogue)
{
    const QByteArray csv = resource("k01_messages.csv");
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(shipped("k01.dat"), ProtectedJaf(csv));
    EXPECT_EQ(decipherShipped("k01.dat"), csv);
    // Every row is "ID","text", the catalogue's own written form.
    for (const QByteArray &row : csv.split('\n')) {
        if (row.isEmpty())
            continue;
        EXPECT_TRUE(row.startsWith('"') && row.endsWith('"') && row.count("\",\"") == 1) << row.constData();
    }
}

TEST(ShippedFiles, TaxAddDatDeciphersToTheSampleTable)
{
    const QByteArray csv = resource("TaxAdd_sample.csv");
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(shipped("TaxAdd.dat"), ProtectedJaf(csv));
    EXPECT_EQ(decipherShipped("TaxAdd.dat"), csv);
    // Office code (3), name (24), address (44), branch (20), R_05 (5); NL stays empty.
    const int widths[] = {3, 24, 44, 20, 5};
    for (const QByteArray &row : csv.split('\n')) {
        if (row.isEmpty())
            continue;
        const QStringList cells = QString::fromUtf8(row).split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 6) << row.constData();
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(cells[i].size(), widths[i]) << row.constData();
        EXPECT_EQ(cells[0].size(), 3);
        EXPECT_TRUE(cells[5].isEmpty());
    }
}
