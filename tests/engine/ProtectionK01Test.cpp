/*
 * Checks two ways of encrypting a file, a block-chaining cipher and a comma-separated AES
 * container, against stored fixtures, damaged input and bad passwords. The helpers build a new
 * cipher object per call, so no state passes from one check to the next; tests about carried-over
 * state keep an object of their own. An object is driven in a set order: password first, then
 * encrypt or decrypt, then the result is read or saved. Failures are compared by their exact
 * message, which shows which check refused the input. Containers carry the time of day, so tests
 * that compare their bytes pin the clock first.
 */
#include "AESCrypto.h"
#include "AESEncrypt.h"
#include "CBCEncrypt.h"
#include "CRC32.h"
#include "ProtectionSettings.h"
#include "ProtectionTestSupport.h"
#include "ScriptedPresenter.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace prot;

namespace {
// Nine characters satisfy both minimum lengths, 8 for block chaining and 6 for the container. The
// wrong passwords 123456780 and 987654321 are as long, so they fail on content and not on length.
const QByteArray TaxNo("123456789");

// Also takes a TAESEncrypt, which the container tests pass. After a failed decryption it returns
// an empty array.
QByteArray resultOf(TCBCEncrypt &c)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    c.SaveToStream(out);
    return out.data();
}

QByteArray cbcEncrypt(const QByteArray &plain, const QByteArray &pw = TaxNo)
{
    TCBCEncrypt c;
    c.SetPW(pw);
    c.EncryptByString(plain);
    return resultOf(c);
}

// Returns an empty string when decryption succeeds, so a comparison with a message also fails if
// no error was raised.
QString cbcDecryptError(const QByteArray &data, const QByteArray &pw = TaxNo)
{
    TCBCEncrypt c;
    c.SetPW(pw);
    return errorOf([&] { c.DecryptByString(data); });
}

QByteArray cbcDecrypt(const QByteArray &data, const QByteArray &pw = TaxNo)
{
    TCBCEncrypt c;
    c.SetPW(pw);
    c.DecryptByString(data);
    return resultOf(c);
}

// With allowCbc on, data without the "AES," prefix goes to the block-chaining cipher; with it off,
// such data is a format error.
QString aesDecryptError(const QByteArray &data, const QByteArray &pw = TaxNo, bool allowCbc = true)
{
    TAESEncrypt a;
    a.SetPW(pw);
    a.SetAllowCBC(allowCbc);
    return errorOf([&] { a.DecryptByString(data); });
}

// Appears in container headers as 20250517103000. ClockScope hands on its address, so it has to
// outlive the scopes that use it.
const FixedClock May17(QDateTime(QDate(2025, 5, 17), QTime(10, 30, 0)));
} // namespace

TEST(TCBCEncrypt, IndependentFixtures)
{
    // The bytes 0x00 to 0x2F: 48 of them, the shortest plain text the cipher accepts.
    QByteArray m;
    for (int i = 0; i < 48; ++i)
        m += char(i);
    EXPECT_EQ(cbcEncrypt(m), fixture("cbc_00to2f.bin"));
    EXPECT_EQ(cbcDecrypt(fixture("cbc_00to2f.bin")), m);
    EXPECT_EQ(cbcEncrypt(fixture("sample.K01")), fixture("sample_cbc.K01"));
    EXPECT_EQ(cbcDecrypt(fixture("sample_cbc.K01")), fixture("sample.K01"));
    EXPECT_EQ(cbcEncrypt(m), cbcEncrypt(m)); // no random element
}

TEST(TCBCEncrypt, LengthsPadsAndChecks)
{
    // 47 bytes are one short of the minimum. The next check uses 48, so that the seven-character
    // password is the only thing left to refuse.
    EXPECT_EQ(errorOf([] { cbcEncrypt(QByteArray(47, 'a')); }), u("Data is not enough!!"));
    EXPECT_EQ(errorOf([] { cbcEncrypt(QByteArray(48, 'a'), "1234567"); }),
              u("Password of length must At least 8 !!"));
    // 48 + 8 CRC characters + 8 pad bytes; 56 + 8 + 16; 62 + 8 + 10 pad bytes of 0x10.
    for (const auto &[plain, cipher] : {std::pair{48, 64}, {56, 80}, {62, 80}, {100, 112}, {1000, 1024}}) {
        const QByteArray m = pattern(plain, 7, plain);
        const QByteArray c = cbcEncrypt(m);
        EXPECT_EQ(c.size(), cipher) << plain;
        EXPECT_EQ(cbcDecrypt(c), m) << plain;
    }

    // 48 bytes give a 64-byte cipher text whose last plain byte is the pad count 0x08, the
    // starting point for the flips below.
    const QByteArray good = cbcEncrypt(pattern(48, 3, 3));
    EXPECT_EQ(cbcDecryptError(good, "123456780"), u("Password or Data is error!!"));
    // 50 passes the minimum but is no multiple of 16; 32 is a multiple but too short.
    EXPECT_EQ(cbcDecryptError(QByteArray(50, 'a')), u("Encry Data length error!!"));
    EXPECT_EQ(cbcDecryptError(QByteArray(32, 'a')), u("Encry Data is not enough!!At least 48 bytes !!"));
    // Both the data and the password are too short here, and the message shows that the data
    // length is checked first.
    EXPECT_EQ(cbcDecryptError(QByteArray(), "x"), u("Encry Data is not enough!!At least 48 bytes !!"));
    EXPECT_EQ(cbcDecryptError(good, "1234567"), u("Password of length must At least 8 !!"));

    // The last cipher byte reaches the pad byte unchanged apart from the XOR: 0x08 becomes a
    // letter (0x0A to 0x0F), a count of 0, or one not smaller than the data.
    for (quint8 flip : {0x02, 0x07, 0x08, 0x91, 0x9F}) {
        QByteArray bad = good;
        bad[bad.size() - 1] = char(quint8(bad.back()) ^ flip);
        EXPECT_EQ(cbcDecryptError(bad), u("Password or Data is error!!")) << int(flip);
    }
}

TEST(TCBCEncrypt, FailedDecryptionLeavesNoEarlierResult)
{
    // One object is reused on purpose: a failed run must clear both the stream result and
    // getString, or a caller could save the previous file's text as the new result.
    TCBCEncrypt c;
    c.SetPW(TaxNo);
    c.DecryptByString(fixture("sample_cbc.K01"));
    // Proves that there was something to clear; without it the last two checks could pass on an
    // object that never held a result.
    EXPECT_FALSE(c.getString().isEmpty());
    EXPECT_EQ(resultOf(c), fixture("sample.K01"));
    c.SetPW("123456780");
    EXPECT_EQ(errorOf([&] { c.DecryptByString(fixture("sample_cbc.K01")); }),
              u("Password or Data is error!!"));
    EXPECT_TRUE(resultOf(c).isEmpty());
    EXPECT_TRUE(c.getString().isEmpty());
}

TEST(TCBCEncrypt, FilesAndDialogs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(u("in.K01"));
    const QString target = dir.filePath(u("out.txt"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fixture("sample_cbc.K01"));
    f.close();

    TAESEncrypt c;
    c.SetPW(TaxNo);
    // With dialogs off there is nobody to ask for a name, so an empty one is an error for saving
    // and for reading.
    EXPECT_EQ(errorOf([&] { c.SaveToFile(QString()); }), u("File Name is Empty!!"));
    EXPECT_EQ(errorOf([&] { c.DecryptByFile(QString()); }), u("File Name is Empty!!"));
    c.DecryptByFile(source);
    // A name passed as an argument with dialogs off is not recorded as the input name, while
    // SaveToFile does record its target and a name picked in the dialog is recorded further down.
    EXPECT_TRUE(c.getInputFileName().isEmpty());
    c.SaveToFile(target);
    EXPECT_EQ(readWholeFile(target), fixture("sample.K01"));
    EXPECT_EQ(c.getOutputFileName(), target);

    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    c.SetUseDialog(true);
    // Answers are queued before the call that asks for them. No value stands for a cancelled
    // dialog, which is an error here because no name was given either.
    presenter.expectFile(std::nullopt);
    EXPECT_EQ(errorOf([&] { c.EncryptByFile(); }), u("User Cancel!!"));
    ASSERT_EQ(presenter.fileRequests().size(), 1u);
    EXPECT_EQ(presenter.fileRequests()[0].caption, u("請選擇來源檔案進行加/解密動作"));
    EXPECT_EQ(presenter.fileRequests()[0].filters, QStringList{u("ALL FILE (*)")});

    presenter.expectFile(std::nullopt); // cancel keeps the name given
    c.DecryptByFile(source);
    presenter.expectFile(target);
    // The box appears because the save above already created the target. Cancelling it refuses the
    // overwrite and ends in the same message as a cancelled file dialog.
    presenter.expectBox(plat::Cancel);
    EXPECT_EQ(errorOf([&] { c.SaveToFile(); }), u("User Cancel!!"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u("檔案已存在,  請問您確定要覆蓋嗎?"));
    EXPECT_EQ(presenter.fileRequests().back().caption, u("加/解密結果存檔"));

    c.SetDialogTitle(u("標題"));
    // Labels and patterns alternate between the bars, and semicolons separate patterns. The
    // bracketed part of a label is replaced by the patterns, so "(*.K01)" becomes "(*.K01 *.k01)",
    // and "*.*" is turned into "*".
    c.SetDialogFilter(u("K01 檔案 (*.K01)|*.K01;*.k01|全部|*.*"));
    presenter.expectFile(source);
    c.EncryptByFile();
    EXPECT_EQ(c.getInputFileName(), source);
    EXPECT_EQ(presenter.fileRequests().back().caption, u("標題"));
    EXPECT_EQ(presenter.fileRequests().back().filters,
              (QStringList{u("K01 檔案 (*.K01 *.k01)"), u("全部 (*)")}));
    presenter.expectFile(target);
    presenter.expectBox(plat::Ok);
    c.SaveToFile();
    // Fails if a queued answer was left over, that is, if an expected dialog or box did not
    // appear.
    EXPECT_TRUE(presenter.allAnswered());
    // The target held decrypted text before; the prefix shows that the confirmed overwrite took
    // place.
    EXPECT_TRUE(readWholeFile(target).startsWith("AES,"));
}

TEST(TAESEncrypt, IndependentContainers)
{
    // One object reads a container, a wrapped container and a bare block-chaining file in turn, so
    // it must choose the format anew from the data of each call.
    TAESEncrypt a;
    a.SetPW(TaxNo);
    for (const char *name : {"sample_aes.K01", "sample_aes_wrapped.K01", "sample_cbc.K01"}) {
        a.DecryptByString(fixture(name));
        EXPECT_EQ(resultOf(a), fixture("sample.K01")) << name;
    }
    a.DecryptByString(fixture("sample_aes.K01"));
    const TAESHeader &h = a.DecryptHeader();
    EXPECT_EQ(h.Version(), u("1.0"));
    EXPECT_EQ(h.CreateDate(), u("20250517103000"));
    // The checksum in the header covers the plain text, unlike the one in the container's second
    // field, which covers the encrypted fields.
    EXPECT_EQ(h.PlainCRC(), TCRC32::OfBytes(fixture("sample.K01")));
    EXPECT_EQ(h.Tax(), u("K01"));
    EXPECT_EQ(h.Id(), u("12345675"));
    EXPECT_EQ(h.certTp(), u("1"));
    EXPECT_EQ(h.extData(), u("note, \"quoted\""));

    a.DecryptByString(fixture("hello_aes.K01"));
    EXPECT_EQ(resultOf(a), QByteArray("hello K01\r\n"));
    // The header belongs to the latest decryption: the note read from the previous container must
    // be gone.
    EXPECT_EQ(a.DecryptHeader().extData(), QString()); // four trailing commas: seven values

    // The fixtures were made for this time. The clock is fixed before the writer exists, so no
    // part of the container can pick up the real time.
    ClockScope clock(May17);
    TAESEncrypt w;
    w.SetPW(TaxNo);
    w.EncryptByString("hello K01\r\n");
    EXPECT_EQ(resultOf(w), fixture("hello_aes.K01"));
    // Header values must be set before EncryptByString, since they are written into the container
    // with the data. The first container above was made with them unset.
    w.EncryptHeader().SetTax(u("K01"));
    w.EncryptHeader().SetId(u("12345675"));
    w.EncryptHeader().SetCertTp(u("1"));
    w.EncryptHeader().SetExtData(u("note, \"quoted\""));
    w.EncryptByString(fixture("sample.K01"));
    EXPECT_EQ(resultOf(w), fixture("sample_aes.K01"));
    EXPECT_EQ(w.EncryptHeader().CreateDate(), u("20250517103000"));
}

TEST(TAESEncrypt, DamagedContainersAndWrongPasswords)
{
    const QByteArray good = fixture("sample_aes.K01");
    // A container has four fields: AES, checksum, header, cipher text. The search from offset 4
    // skips the first comma and finds the one after the checksum, so the two offsets are the first
    // characters of header and cipher text.
    const qsizetype header = good.indexOf(',', 4) + 1;
    const qsizetype cipher = good.indexOf(',', header) + 1;
    for (qsizetype at : {header + 3, cipher + 5, qsizetype(6)}) {
        QByteArray bad = good;
        // Picks B where an A stands and A otherwise, so the character changes whatever the fixture
        // holds. Offset 6 lies in the checksum and the other two in the text it covers, hence one
        // message for all three.
        bad[at] = bad[at] == 'A' ? 'B' : 'A';
        EXPECT_EQ(aesDecryptError(bad), u("格式錯誤，解密失敗！")) << at;
    }
    // The structure and checksum are intact here, so the error comes from a later stage and has a
    // different message from damage.
    EXPECT_EQ(aesDecryptError(good, "987654321"), u("密碼錯誤，解密失敗！"));
    EXPECT_EQ(aesDecryptError(good + ",x"), u("格式錯誤，解密失敗！"));
    EXPECT_EQ(aesDecryptError("AES"), u("格式錯誤，解密失敗！"));
    EXPECT_EQ(aesDecryptError(good.left(good.size() - 4)), u("格式錯誤，解密失敗！"));

    // A byte-order mark hides the prefix: the block-chaining cipher gets the file.
    EXPECT_EQ(aesDecryptError(QByteArray("\xEF\xBB\xBF") + fixture("hello_aes.K01")),
              u("Encry Data length error!!"));
    // The same file decrypts when block chaining is allowed; switched off, the missing prefix
    // alone refuses it.
    EXPECT_EQ(aesDecryptError(fixture("sample_cbc.K01"), TaxNo, false), u("格式錯誤，解密失敗！"));

    // Right structure and CRC, but a cipher text that is no Base64 or of a bad length.
    auto rebuild = [](const QString &headerField, const QString &cipherField) {
        // The checksum is computed over header, comma and cipher text. Recomputing it lets a bad
        // field past the damage check to the stage under test.
        const QByteArray body = (headerField + u(",") + cipherField).toLatin1();
        return "AES," + TCRC32::OfBytes(body).toLatin1() + ',' + body;
    };
    const QStringList fields = QString::fromLatin1(good).split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 4);
    // The asterisk is outside the Base64 alphabet. "YWJj" is valid but decodes to the three bytes
    // abc, which is no whole 16-byte block. Both are reported as a wrong password, while the same
    // text in the header field gives the header's own error.
    EXPECT_EQ(aesDecryptError(rebuild(fields[2], u("YW*j"))), u("密碼錯誤，解密失敗！"));
    EXPECT_EQ(aesDecryptError(rebuild(fields[2], u("YWJj"))), u("密碼錯誤，解密失敗！"));
    EXPECT_EQ(aesDecryptError(rebuild(u("YWJj"), fields[3])), u("Data is error!!"));
    // The header has a password of its own, separate from the user's. With it a header can be made
    // that decrypts correctly but holds six values instead of seven, so that the count is what
    // fails.
    TAESCrypto headerCrypto;
    headerCrypto.SetPassword(TProtectionSettings::AESHeaderPassword());
    EXPECT_EQ(aesDecryptError(rebuild(headerCrypto.EncryptStrToB64(u("1.0,a,b,c,d,e")), fields[3])),
              u("Data Header is error!!"));
}

TEST(TAESEncrypt, PasswordsAndModes)
{
    EXPECT_EQ(aesDecryptError(fixture("sample_aes.K01"), "12345"),
              u("Password of length must At least 6 !!"));
    TAESEncrypt a;
    // Five characters are refused for encryption as well as decryption; six are enough for the
    // container.
    a.SetPW("12345");
    EXPECT_EQ(errorOf([&] { a.EncryptByString("data"); }), u("Password of length must At least 6 !!"));
    a.SetPW("123456");
    a.EncryptByString("data");
    const QByteArray container = resultOf(a);
    a.DecryptByString(container);
    EXPECT_EQ(resultOf(a), QByteArray("data"));

    // Forces block chaining in both directions, and with it the longer minimum of 8, so the
    // six-character password that just worked is refused.
    a.SetFixedCBC(true);
    EXPECT_EQ(errorOf([&] { a.EncryptByString(QByteArray(48, 'x')); }),
              u("Password of length must At least 8 !!"));
    a.SetPW(TaxNo);
    a.EncryptByString(fixture("sample.K01"));
    EXPECT_EQ(resultOf(a), fixture("sample_cbc.K01"));
    // In this mode the prefix is not consulted: the container is taken as raw cipher text and
    // fails on its length.
    EXPECT_EQ(errorOf([&] { a.DecryptByString(fixture("sample_aes.K01")); }), u("Encry Data length error!!"));

    QByteArray bytes = fixture("sample_aes.K01");
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // Starts away from the prefix. The check must look at the beginning of the stream and then put
    // the position back, so that a caller can go on reading where it was.
    stream.seek(10);
    EXPECT_TRUE(a.CheckAESHeader(stream));
    EXPECT_EQ(stream.pos(), 10);
    // Differs from the prefix in its third letter only, so a check of the first two would wrongly
    // accept it.
    QByteArray other("AEX,");
    QBuffer otherStream(&other);
    otherStream.open(QIODevice::ReadOnly);
    EXPECT_FALSE(a.CheckAESHeader(otherStream));
}

TEST(TAESHeader, ValuesWithCommasAndQuotesRoundTrip)
{
    // The values hold the separator, the quote character and outer blanks, so the test fails if
    // writing does not quote them or reading trims them.
    ClockScope clock(May17);
    TAESHeader w;
    w.SetTax(u("a,b"));
    w.SetId(u("\"quoted\""));
    w.SetCertTp(u(" blanks "));
    w.SetExtData(u("x\"y,z"));
    const QString header = w.GetHeader();
    TAESHeader r;
    r.ReadHeader(header);
    EXPECT_EQ(r.Tax(), u("a,b"));
    EXPECT_EQ(r.Id(), u("\"quoted\""));
    EXPECT_EQ(r.certTp(), u(" blanks "));
    EXPECT_EQ(r.extData(), u("x\"y,z"));
    EXPECT_EQ(r.CreateDate(), u("20250517103000"));
    // Reading must replace the values only once the whole header is accepted; the old ones are
    // still there afterwards.
    EXPECT_EQ(errorOf([&] { r.ReadHeader(u("not base64!")); }), u("Data is error!!"));
    EXPECT_EQ(r.Tax(), u("a,b")); // kept after a failure
}
