/*
 * Checks TEncrypt from end to end, on streams and on files, together with the settings that supply
 * its built-in passwords and heads. The layout the tests rely on is an optional eight-character
 * CRC text, a 16-byte password block and then the enciphered body. Helpers build a fresh TEncrypt
 * for each stream operation, because by default the object wipes its password after use; tests
 * that keep one object must set the password again before each call. Settings are shared by the
 * whole process, so a test that changes one puts it back.
 */
#include "CRC32.h"
#include "Encrypts.h"
#include "ProtectionSettings.h"
#include "ProtectionTestSupport.h"
#include "Settings.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

using namespace prot;

namespace {
struct Options
{
    // tax and pw have no default, while kind and crc may be left out of an initializer and then
    // mean AES with a CRC text.
    TTaxType tax;
    QString pw;
    QString head;
    TCryptoType kind = ctAES;
    bool crc = true;
};

// Sets every option that Options holds, but not ClearPw, so an object configured here still wipes
// its password after the operation.
void configure(TEncrypt &e, const Options &o)
{
    e.SetTax(o.tax);
    e.SetPW(o.pw);
    e.SetHeadPw(o.head);
    e.SetCryptoType(o.kind);
    e.SetCheckCRC(o.crc);
}

// The plain bytes are copied because QBuffer works on a non-const array that must outlive it.
QByteArray protectBytes(const QByteArray &plain, const Options &o)
{
    TEncrypt e;
    configure(e, o);
    QByteArray data = plain;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    e.EncryptByStream(in, out);
    return out.data();
}

// readerKind replaces the kind in the options after configure has run. The reader can thus be set
// to the other cipher on purpose, to show that the file decides how it is read.
QByteArray recoverBytes(const QByteArray &file, const Options &o, TCryptoType readerKind = ctAES)
{
    TEncrypt e;
    configure(e, o);
    e.SetCryptoType(readerKind);
    QByteArray data = file;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    e.DecryptByStream(in, out);
    return out.data();
}

// Gives the message of the refusal, or an empty text when the file is accepted; tests compare with
// QString() to expect success.
QString recoverError(const QByteArray &file, const Options &o)
{
    return errorOf([&] { recoverBytes(file, o); });
}

// The file is closed when this function returns, so the path it gives back can be read at once.
QString write(const QTemporaryDir &dir, const char *name, const QByteArray &data)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
}

const Options Jaf{TTaxType::JAF, u("quillmorn"), QString()};
} // namespace

// Files made by the independent script read back, and our files are the same bytes.
TEST(TEncrypt, IndependentFixtures)
{
    const QByteArray plain = fixture("protected_plain.csv");
    const QString head = u("abcd/efgh/1234");
    // A null plainFile means the shared protected_plain.csv. The first two files were made from
    // plain16.txt instead.
    const struct
    {
        const char *file;
        Options options;
        const char *plainFile;
    } cases[] = {
        {"def_xor.dat", {TTaxType::DEF, u("quillmorn"), head, ctCBC}, "plain16.txt"},
        {"def_aes.dat", {TTaxType::DEF, u("quillmorn"), head, ctAES}, "plain16.txt"},
        {"jaf_aes.dat", {TTaxType::JAF, u("quillmorn"), QString(), ctAES}, nullptr},
        {"jaf_xor.dat", {TTaxType::JAF, u("quillmorn"), QString(), ctCBC}, nullptr},
        {"zel_xor.dat", {TTaxType::ZEL, u("A123456789"), QString(), ctCBC}, nullptr},
        {"zel_aes.dat", {TTaxType::ZEL, u("A123456789"), QString(), ctAES}, nullptr},
        {"obr_aes.dat", {TTaxType::OBR, u("obr-caller"), QString(), ctAES}, nullptr},
        {"yth_xor.dat", {TTaxType::YTH, u("稅籍密碼ab"), QString(), ctCBC}, nullptr},
        {"def_aes_nocrc.dat", {TTaxType::DEF, u("quillmorn"), head, ctAES, false}, nullptr},
    };
    for (const auto &c : cases) {
        const QByteArray expected = c.plainFile ? fixture(c.plainFile) : plain;
        const QByteArray file = fixture(c.file);
        // Both reader settings must recover the same text. The last check then demands equal bytes
        // from our own output, which holds only because nothing random goes into a file.
        EXPECT_EQ(recoverBytes(file, c.options, ctAES), expected) << c.file;
        EXPECT_EQ(recoverBytes(file, c.options, ctCBC), expected) << c.file;
        EXPECT_EQ(protectBytes(expected, c.options), file) << c.file;
    }
    // The file opens with its CRC as eight characters of text, not as four binary bytes.
    EXPECT_EQ(fixture("def_xor.dat").left(8), QByteArray("25708F1A"));
}

TEST(TEncrypt, RoundTripsOverKindsTaxTypesAndLengths)
{
    const TTaxType taxes[] = {TTaxType::ZEL, TTaxType::QOV, TTaxType::WEM, TTaxType::YTH,
                              TTaxType::KUD, TTaxType::JAF, TTaxType::OBR, TTaxType::DEF};
    for (TCryptoType kind : {ctCBC, ctAES}) {
        for (TTaxType tax : taxes) {
            const Options o{tax, u("密碼pw"), u("my/head"), kind, true};
            // 9 is the shortest plain text accepted with a CRC text; 8 bytes are refused. 15, 16
            // and 17 lie around the block size, where the AES padding changes.
            for (int n : {9, 15, 16, 17, 1000}) {
                const QByteArray plain = pattern(n, 11, int(tax) + n);
                const QByteArray file = protectBytes(plain, o);
                EXPECT_EQ(recoverBytes(file, o, kind == ctAES ? ctCBC : ctAES), plain)
                    << int(tax) << " " << n;
                // Both sizes count 8 bytes of CRC text and 16 of password block. The XOR body is
                // as long as the plain text, while the AES body is padded: 15 bytes give 8 + 16 +
                // 16 = 40, and 16 bytes give 8 + 16 + 32 = 56.
                EXPECT_EQ(file.size(), kind == ctCBC ? n + 24 : 8 + 16 + (n / 16 + 1) * 16);
            }
            // The lower limit on length belongs to the CRC form. Without it a single byte makes
            // the trip.
            Options bare = o;
            bare.crc = false;
            EXPECT_EQ(recoverBytes(protectBytes("x", bare), bare), QByteArray("x"));
        }
    }
    EXPECT_EQ(protectBytes(pattern(16, 1, 1), Jaf).size(), 56);
}

TEST(TEncrypt, ShortAndDamagedFiles)
{
    // The limit is eight bytes or fewer, and it applies to the source before anything is
    // enciphered. The same eight bytes pass below once the CRC is off.
    EXPECT_EQ(errorOf([] { protectBytes("12345678", Jaf); }), u("來源資料資料異常(資料量不足)!!"));
    Options bare = Jaf;
    bare.crc = false;
    EXPECT_EQ(errorOf([&] { protectBytes("", bare); }), u("來源資料空白!!"));
    EXPECT_EQ(recoverBytes(protectBytes("12345678", bare), bare), QByteArray("12345678"));

    const QByteArray file = protectBytes(fixture("protected_plain.csv"), Jaf);
    // Starts behind the CRC text and flips one bit in every seventh byte. The first steps fall in
    // the password block, yet the message is the CRC one, so the sum is checked before the
    // password.
    for (qsizetype i = 8; i < file.size(); i += 7) {
        QByteArray damaged = file;
        damaged[i] = char(damaged[i] ^ 0x40);
        EXPECT_EQ(recoverError(damaged, Jaf), u("來源資料資料可能毀損(CRC ERROR)!!")) << i;
    }
    const Options def{TTaxType::DEF, u("quillmorn"), u("abcd/efgh/1234"), ctCBC};
    QByteArray lower = fixture("def_xor.dat"); // CRC text 25708F1A
    // The CRC text is compared as characters: 25708f1a has the same value as 25708F1A and is still
    // refused.
    lower.replace(0, 8, lower.left(8).toLower());
    EXPECT_EQ(recoverError(lower, def), u("來源資料資料可能毀損(CRC ERROR)!!"));
    // Eight bytes are a CRC text with nothing behind it, which is too little data. Thirty bytes
    // are enough to be summed, and there the cut shows as a wrong CRC.
    EXPECT_EQ(recoverError(file.left(8), Jaf), u("來源資料資料異常(資料量不足)!!"));
    EXPECT_EQ(recoverError(file.left(30), Jaf), u("來源資料資料可能毀損(CRC ERROR)!!"));

    // The CRC here is correct for its 16 bytes, so the file passes that check and fails at the
    // next one: a password block needs a body behind it.
    const QByteArray sixteen = pattern(16, 3, 3);
    EXPECT_EQ(recoverError(TCRC32::OfBytes(sixteen).toLatin1() + sixteen, Jaf),
              u("來源資料錯誤，資料過短!!"));
    EXPECT_EQ(recoverError(QByteArray(), bare), u("來源資料空白!!"));
}

TEST(TEncrypt, WrongPasswordHeadOrTaxType)
{
    const QByteArray file = protectBytes(fixture("protected_plain.csv"), Jaf);
    // The file is whole, so the CRC passes and the refusal comes from the password block. That
    // block depends on the password and on the head, and a change in either gives the same
    // message.
    EXPECT_EQ(recoverError(file, {TTaxType::JAF, u("quillmorx"), QString()}), u("密碼錯誤或資料異常"));
    EXPECT_EQ(recoverError(file, {TTaxType::QOV, u("quillmorn"), QString()}), QString()); // same head
    EXPECT_EQ(recoverError(file, {TTaxType::YTH, u("quillmorn"), QString()}), u("密碼錯誤或資料異常"));
    EXPECT_EQ(recoverError(file, {TTaxType::DEF, u("quillmorn"), u("other/head")}), u("密碼錯誤或資料異常"));

    // The heads are settings: a file made under one value cannot be read under another.
    plat::setAppSetting(u("EncryptHeadShared"), u("another/head14"));
    EXPECT_EQ(recoverError(file, Jaf), u("密碼錯誤或資料異常"));
    // An empty value brings the default back. Leaving the override in place would break later
    // tests in the same process that read files made with the default head.
    plat::setAppSetting(u("EncryptHeadShared"), QString());
    EXPECT_EQ(recoverError(file, Jaf), QString());
}

TEST(TEncrypt, ZelBodiesDependOnlyOnTheBuiltInPassword)
{
    const QByteArray plain = pattern(100, 9, 9);
    const QByteArray a = protectBytes(plain, {TTaxType::ZEL, u("A111111111"), QString(), ctCBC});
    const QByteArray b = protectBytes(plain, {TTaxType::ZEL, u("B222222222"), QString(), ctCBC});
    // Bytes 8 to 23 are the password block, which depends on the caller's password. From byte 24
    // on the body is the same for both callers, since its key comes from the built-in password
    // alone.
    EXPECT_NE(a.mid(8, 16), b.mid(8, 16));
    EXPECT_EQ(a.mid(24), b.mid(24));
}

TEST(TEncrypt, FilesAndParameterChecks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = fixture("protected_plain.csv");
    const QString source = write(dir, "plain.csv", plain);
    const QString dest = dir.filePath(u("out.dat"));

    TEncrypt e;
    // A new object is ready for AES under ZEL, with a default password already set. Code that
    // wants the empty-password behaviour must therefore clear it explicitly.
    EXPECT_EQ(e.Version(), u("20210714-001"));
    EXPECT_EQ(e.PW(), u("Cedar Cedar"));
    EXPECT_EQ(e.Tax(), TTaxType::ZEL);
    EXPECT_EQ(e.CryptoType(), ctAES);
    EXPECT_TRUE(e.CheckCRC() && e.ClearPw());

    // The rows also fix the order of the checks: the DEF row lacks both head and password, and the
    // message names the head. Encrypt and Decrypt share the checks, so each row runs through both.
    const struct
    {
        QString source, dest;
        TTaxType tax;
        QString pw, head;
        const char *message;
    } checks[] = {
        {QString(), dest, TTaxType::JAF, u("pw"), QString(), "來源檔案不可以空白!!"},
        {source, QString(), TTaxType::JAF, u("pw"), QString(), "目的檔案不可以空白!!"},
        {dir.filePath(u("none")), dest, TTaxType::JAF, u("pw"), QString(), "來源檔案不存在!!"},
        {source, dest, TTaxType::DEF, QString(), QString(), "TAX選擇DEF表示自訂HEAD，HeadPw不可以空白!!"},
        {source, dest, TTaxType::JAF, QString(), QString(), "密碼不可以空白!!"},
    };
    for (const auto &c : checks) {
        for (bool encrypting : {true, false}) {
            TEncrypt t;
            t.SetFileSource(c.source);
            t.SetFileDestination(c.dest);
            t.SetTax(c.tax);
            t.SetPW(c.pw);
            t.SetHeadPw(c.head);
            EXPECT_EQ(errorOf([&] { encrypting ? t.Encrypt() : t.Decrypt(); }), u(c.message));
        }
    }
    // The refusals come before the destination is opened, so no empty output file is left.
    EXPECT_FALSE(QFile::exists(dest));

    e.SetTax(TTaxType::JAF);
    e.SetFileSource(source);
    e.SetFileDestination(dest);
    e.SetPW(u("quillmorn"));
    e.Encrypt();
    // Encrypt has wiped the password, and its digest reads as 32 zeros. The paths and the tax type
    // stay, so only SetPW is repeated before the next call.
    EXPECT_TRUE(e.PW().isEmpty());
    EXPECT_EQ(e.getPwOfMd5(), QString(32, QLatin1Char('0')));
    EXPECT_EQ(e.CRC(), QString::fromLatin1(readWholeFile(dest).left(8)));

    const QString back = dir.filePath(u("back.csv"));
    e.SetFileSource(dest);
    e.SetFileDestination(back);
    e.SetPW(u("quillmorx"));
    EXPECT_EQ(errorOf([&] { e.Decrypt(); }), u("密碼錯誤或資料異常"));
    EXPECT_FALSE(QFile::exists(back));
    EXPECT_TRUE(e.PW().isEmpty()); // wiped after a failure too
    e.SetPW(u("quillmorn"));
    e.Decrypt();
    EXPECT_EQ(readWholeFile(back), plain);

    // In place, both ways; no temporary file stays behind.
    e.SetFileSource(back);
    e.SetFileDestination(back);
    e.SetPW(u("quillmorn"));
    e.Encrypt();
    EXPECT_EQ(readWholeFile(back), readWholeFile(dest));
    e.SetPW(u("quillmorn"));
    e.Decrypt();
    EXPECT_EQ(readWholeFile(back), plain);
    // The three are plain.csv, out.dat and back.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(TEncrypt, ClearPwOffKeepsTheEffectivePassword)
{
    TEncrypt e;
    configure(e, {TTaxType::ZEL, u("A123456789"), QString(), ctCBC});
    e.SetClearPw(false);
    QByteArray plain = pattern(20, 1, 1);
    QBuffer in(&plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    e.EncryptByStream(in, out);
    // For ZEL the roles are exchanged during the operation: the caller's password becomes the data
    // head and the built-in one becomes the effective password. With wiping off, both can still be
    // read afterwards.
    EXPECT_EQ(e.PW(), TProtectionSettings::EncryptPasswordZEL());
    EXPECT_EQ(e.getDataHead(), u("A123456789"));
    EXPECT_EQ(e.getPwOfMd5(), e.getMD5(TProtectionSettings::EncryptPasswordZEL()));
    EXPECT_EQ(e.getMD5(u("quillmorn")), vec("md5.quillmorn"));
    EXPECT_EQ(e.getMD5(u("稅籍密碼ab")), vec("md5.cjk"));
}

TEST(TEncrypt, StreamsNeedNoParameters)
{
    TEncrypt e;
    e.SetTax(TTaxType::JAF);
    // An empty password is refused by Encrypt on files but accepted here, because the stream calls
    // do not run the parameter checks.
    e.SetPW(QString());
    QByteArray plain = pattern(30, 5, 5);
    QBuffer in(&plain);
    in.open(QIODevice::ReadOnly);
    // The position is not honoured: all 30 bytes are protected, as the comparison with the full
    // plain text shows.
    in.seek(12);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    e.EncryptByStream(in, out);
    EXPECT_EQ(recoverBytes(out.data(), {TTaxType::JAF, QString(), QString()}), plain);

    // Without the CRC text the image goes at the destination's position.
    Options bare = Jaf;
    bare.crc = false;
    TEncrypt b;
    configure(b, bare);
    QBuffer at;
    at.open(QIODevice::WriteOnly);
    at.write("head");
    b.EncryptByStream(in, at);
    EXPECT_EQ(at.data().left(4), QByteArray("head"));
    EXPECT_EQ(at.data().mid(4), protectBytes(plain, bare));
}

TEST(TEncrypt, DecryptByNoPw)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = write(dir, "jaf_xor.dat", fixture("jaf_xor.dat"));
    const QString dest = dir.filePath(u("plain.csv"));

    TEncrypt e;
    // The object still has its default AES kind and no paths. The cipher message therefore shows
    // that the kind is checked ahead of the file names.
    EXPECT_EQ(errorOf([&] { e.DecryptByNoPw(); }), u("AES256無法提供不需密碼解密!!")); // before any check
    e.SetCryptoType(ctCBC);
    e.SetTax(TTaxType::JAF);
    e.SetFileSource(source);
    e.SetFileDestination(dest);
    // This is not the password the file was made with; the text must come back all the same.
    e.SetPW(u("anything"));
    e.DecryptByNoPw();
    EXPECT_EQ(readWholeFile(dest), fixture("protected_plain.csv"));

    e.SetTax(TTaxType::ZEL); // the body key is known from the built-in password
    e.SetPW(u("x"));
    e.SetFileSource(write(dir, "zel_xor.dat", fixture("zel_xor.dat")));
    e.DecryptByNoPw();
    EXPECT_EQ(readWholeFile(dest), fixture("protected_plain.csv"));
}

TEST(TEncrypt, PasswordFromTheSourceFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto twoByteFile = [&](const char *name, const QString &fileNo, const QString &taxNo) {
        // The layout is 8 characters, 197 blanks, 9 characters and 40 blanks, so the second number
        // starts at character 205. Two bytes per character, low byte first, put it at byte 410.
        QString text = fileNo + QString(197, QLatin1Char(' ')) + taxNo + QString(40, QLatin1Char(' '));
        QByteArray bytes;
        for (QChar c : text) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        return write(dir, name, bytes);
    };
    const QString dest = dir.filePath(u("out.dat"));
    TEncrypt e;
    e.SetTax(TTaxType::ZEL);
    e.SetFileDestination(dest);
    // With an empty password under ZEL, Encrypt takes the number at character 205 of the source as
    // the password. The default password must be cleared first, or it would be used instead.
    e.SetPW(QString());
    e.SetFileSource(twoByteFile("good", u("12345678"), u("987654321")));
    e.Encrypt();
    // Kept before the object is pointed at the enciphered file, since the last comparison needs
    // the original path.
    const QString source = e.FileSource();
    e.SetFileSource(dest);
    e.SetFileDestination(dir.filePath(u("back")));
    e.SetPW(u("987654321"));
    e.Decrypt();
    EXPECT_EQ(readWholeFile(dir.filePath(u("back"))), readWholeFile(source));

    e.SetFileDestination(dest);
    e.SetPW(QString());
    // Each file has one number wrong, so each of the two checks is reached; a single letter among
    // the digits is enough.
    e.SetFileSource(twoByteFile("badNo", u("1234567X"), u("987654321")));
    EXPECT_EQ(errorOf([&] { e.Encrypt(); }), u("檔案編號錯誤(1234567X)!!"));
    e.SetFileSource(twoByteFile("badTax", u("12345678"), u("98765432A")));
    EXPECT_EQ(errorOf([&] { e.Encrypt(); }), u("稅籍編號錯誤(98765432A)!!"));
}

TEST(TEncrypt, HexText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray data = pattern(300, 7, 1);
    TEncrypt e;
    e.SetFileSource(write(dir, "data", data));
    e.SetFileDestination(dir.filePath(u("hex")));
    e.AsciiToHex();
    // Each byte becomes two upper-case digits and a blank, the last byte included, so 300 bytes
    // make 900 characters.
    EXPECT_EQ(readWholeFile(dir.filePath(u("hex"))).left(9), QByteArray("01 08 0F "));
    e.SetFileSource(dir.filePath(u("hex")));
    e.SetFileDestination(dir.filePath(u("back")));
    e.HexToAscii();
    EXPECT_EQ(readWholeFile(dir.filePath(u("back"))), data);

    // The number in the message points into the bad pair 0G, whose characters stand at offsets 6
    // and 7 from the start of the text.
    e.SetFileSource(write(dir, "bad", "01 08 0G 10 "));
    EXPECT_EQ(errorOf([&] { e.HexToAscii(); }), u("所得資料檔案解密失敗：7"));
}

TEST(ProtectionSettings, DefaultsAndOverrides)
{
    EXPECT_EQ(TProtectionSettings::ShippedFilePassword(), u("quillmorn"));
    EXPECT_EQ(TProtectionSettings::AESKeySalt(), u("GlimmerHarvests"));
    EXPECT_EQ(TProtectionSettings::EncryptDefaultPassword(), u("Cedar Cedar"));
    EXPECT_EQ(TProtectionSettings::EncryptPasswordZEL(), u("w8/kqe2zrt7"));
    EXPECT_EQ(TProtectionSettings::EncryptPasswordOBR(), u("p9xa,2m/7cdy5w,bq3"));
    EXPECT_EQ(TProtectionSettings::CBCKeyConstant(), u("QuilbyLanterns"));
    EXPECT_EQ(TProtectionSettings::AESHeaderPassword(), u("moxi19980311KQZ731"));
    const QString c = TProtectionSettings::EncryptHeadYTH();
    EXPECT_EQ(c.size(), 10);
    // toULongLong gives 0 for text that is not a number, so one comparison rejects both non-digits
    // and a zero value in the last eight characters.
    EXPECT_TRUE(c.left(2).toUpper() == c.left(2) && c.mid(2).toULongLong() > 0);
    const QString d = TProtectionSettings::EncryptHeadShared();
    EXPECT_EQ(d.size(), 14);
    // Only the form of this default is checked: lower-case letters, digits and slashes, 14
    // characters in all.
    for (QChar ch : d)
        EXPECT_TRUE((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'/');

    plat::setAppSetting(u("ShippedFilePassword"), u("otherword"));
    EXPECT_EQ(TProtectionSettings::ShippedFilePassword(), u("otherword"));
    plat::setAppSetting(u("ShippedFilePassword"), QString());
    EXPECT_EQ(TProtectionSettings::ShippedFilePassword(), u("quillmorn"));
}
