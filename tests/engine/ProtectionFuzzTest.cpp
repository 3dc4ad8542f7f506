// Random and mutated input for every decoder and decipherer: each either raises one of the
// program's exceptions or, where the format carries a check, gives back exactly the original
// plain text. Run under the sanitizer build, this also proves that no input overruns.
#include "AESCrypto.h"
#include "AESEncrypt.h"
#include "Base64.h"
#include "CBCEncrypt.h"
#include "Encrypts.h"
#include "ProtectionTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <random>

using namespace prot;

namespace {
// Rounds for the tests that work in memory; the test that goes through disk files has its own,
// smaller count.
constexpr int Rounds = 1000;

// One seeded generator feeds all choices, so a given seed repeats the same inputs in the same
// order. Adding or removing a call to any method shifts everything that follows it.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : m_rng(seed) {}

    // Gives 0 to n - 1, and 0 for an n of zero or less, which avoids a division by zero.
    int below(int n) { return n <= 0 ? 0 : int(m_rng() % unsigned(n)); }

    QByteArray randomBytes(int maxLength)
    {
        // The length itself is random from 0 to maxLength, so empty input is among the cases.
        QByteArray b(below(maxLength + 1), Qt::Uninitialized);
        for (char &c : b)
            c = char(m_rng());
        return b;
    }

    // Always differs from the input.
    QByteArray mutate(const QByteArray &input)
    {
        QByteArray b = input;
        // An empty input can only take the insertion, because the other cases index into or
        // shorten existing bytes.
        switch (below(b.isEmpty() ? 1 : 6)) {
        case 0:
            b.insert(below(int(b.size()) + 1), char(m_rng()));
            break;
        case 1:
            // The byte written and the byte read are chosen separately, so a flipped copy may
            // happen to equal what was there. The appended x keeps the result different in that
            // case.
            b[below(int(b.size()))] = char(b[below(int(b.size()))] ^ (1 << below(8)));
            if (b == input)
                b += 'x';
            break;
        case 2:
            // The new length is at most one less than the old, so at least one byte goes.
            b.truncate(below(int(b.size())));
            break;
        case 3:
            b.remove(below(int(b.size())), 1 + below(16));
            break;
        case 4:
            // randomBytes may return nothing; the extra x makes the input grow even then.
            b += randomBytes(40) + 'x';
            break;
        default: {
            const int at = below(int(b.size()));
            // Adds 1 to 255 modulo 256, which can never land on the old value: 0xFF plus 1 gives
            // 0x00.
            b[at] = char(quint8(b[at]) + 1 + below(255));
            break;
        }
        }
        return b;
    }

    // Random input half the time, a mutation of a valid one otherwise.
    QByteArray next(const QByteArray &valid) { return below(2) ? randomBytes(200) : mutate(valid); }

private:
    std::mt19937 m_rng;
};

// Runs decode; an Exception is a proper refusal, a result must equal expected (when given).
void expectRefusalOrOriginal(const std::function<QByteArray()> &decode, const QByteArray *expected,
                             const QByteArray &input)
{
    // Only Exception counts as a refusal; anything else thrown leaves this function and fails the
    // test. With a null expected the result is not looked at, and the call only has to end
    // properly.
    try {
        const QByteArray out = decode();
        if (expected) {
            EXPECT_EQ(out, *expected) << "accepted a changed input: " << input.toHex().constData();
        }
    } catch (const Exception &) {
    }
}

// The caller owns the buffer and puts it in a unique_ptr. The buffer refers to data without
// copying it, so data must be declared before that pointer and live longer.
QBuffer *reader(QByteArray &data)
{
    auto *b = new QBuffer(&data);
    b->open(QIODevice::ReadOnly);
    return b;
}
} // namespace

TEST(ProtectionFuzz, Base64AndAesCrypto)
{
    // The seed is fixed, and one TAESCrypto serves all rounds, so each call also runs on an object
    // that may have just refused the input before it.
    Mutator m(20250517);
    TAESCrypto c;
    c.SetPassword(u("quillmorn"));
    const QByteArray plain = pattern(70, 3, 1);
    const QByteArray cipher = c.Encrypt(plain);
    const QByteArray b64 = TBase64::Encode(cipher, true).toLatin1();
    const QByteArray hex = cipher.toHex();
    for (int i = 0; i < Rounds; ++i) {
        const QByteArray text = m.next(b64);
        // No expected text is passed in this test: neither Base64 nor the bare cipher carries a
        // check, so a changed input may decode to other bytes without any error.
        expectRefusalOrOriginal([&] { return TBase64::Decode(QString::fromLatin1(text)); }, nullptr, text);
        expectRefusalOrOriginal([&] { return c.DecryptB64ToBytes(text); }, nullptr, text);
        expectRefusalOrOriginal([&] { return c.DecryptB64ToStr(text).toUtf8(); }, nullptr, text);
        const QByteArray raw = m.next(cipher);
        expectRefusalOrOriginal([&] { return c.Decrypt(raw); }, nullptr, raw);
        const QByteArray hexText = m.next(hex);
        expectRefusalOrOriginal([&] { return c.DecryptHexToStr(hexText).toUtf8(); }, nullptr, hexText);
        expectRefusalOrOriginal(
            [&] {
                QByteArray data = raw;
                std::unique_ptr<QBuffer> in(reader(data));
                // The start may be any offset from 0 to the end, so the rest is often no multiple
                // of the block size, even when the whole input is.
                in->seek(m.below(int(data.size()) + 1));
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                c.DecryptStream(*in, out);
                return out.data();
            },
            nullptr, raw);
    }
}

TEST(ProtectionFuzz, ProtectedFiles)
{
    Mutator m(11);
    const QByteArray plain = fixture("protected_plain.csv");
    const QByteArray files[] = {fixture("jaf_aes.dat"), fixture("jaf_xor.dat")};
    for (int i = 0; i < Rounds; ++i) {
        for (const QByteArray &valid : files) {
            for (bool crc : {true, false}) {
                // Dropping the first eight bytes removes the CRC text, which gives a valid input
                // for a reader that has the check switched off.
                const QByteArray input = m.next(crc ? valid : valid.mid(8));
                // A new object for each input, since the password is wiped after use. The cipher
                // kind stays at its default even for the XOR file, which the reader recognises by
                // itself.
                TEncrypt e;
                e.SetTax(TTaxType::JAF);
                e.SetPW(u("quillmorn"));
                e.SetCheckCRC(crc);
                // Without the CRC text an XOR body has no check of its own.
                expectRefusalOrOriginal(
                    [&] {
                        QByteArray data = input;
                        std::unique_ptr<QBuffer> in(reader(data));
                        QBuffer out;
                        out.open(QIODevice::WriteOnly);
                        e.DecryptByStream(*in, out);
                        return out.data();
                    },
                    crc ? &plain : nullptr, input);
            }
        }
    }
}

TEST(ProtectionFuzz, DecryptByNoPwFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Mutator m(5);
    const QByteArray valid = fixture("jaf_xor.dat");
    const QString source = dir.filePath(u("in.dat"));
    for (int i = 0; i < 60; ++i) {
        const QByteArray input = m.next(valid);
        // Every round overwrites the same source file, and it is closed before TEncrypt opens it,
        // so no bytes wait in the write buffer.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(input);
        f.close();
        TEncrypt e;
        e.SetCryptoType(ctCBC);
        e.SetTax(TTaxType::JAF);
        e.SetPW(u("x"));
        e.SetFileSource(source);
        e.SetFileDestination(dir.filePath(u("out.csv")));
        expectRefusalOrOriginal(
            [&] {
                e.DecryptByNoPw();
                // The recovered file is not compared, so the empty result only satisfies the
                // signature; what counts is the kind of exception.
                return QByteArray();
            },
            nullptr, input);
    }
}

TEST(ProtectionFuzz, EncipheredK01Files)
{
    Mutator m(99);
    const QByteArray plain = fixture("sample.K01");
    const QByteArray files[] = {fixture("sample_aes.K01"), fixture("sample_cbc.K01"),
                                fixture("sample_aes_wrapped.K01")};
    TAESEncrypt a;
    a.SetPW("123456789");
    TCBCEncrypt c;
    c.SetPW("123456789");
    TAESHeader h;
    // Takes the base type, so the one lambda reads the result of both decipherers.
    auto result = [](TCBCEncrypt &x) {
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        x.SaveToStream(out);
        return out.data();
    };
    for (int i = 0; i < Rounds; ++i) {
        for (const QByteArray &valid : files) {
            const QByteArray input = m.next(valid);
            // Each input is read with CBC allowed and not allowed. Either setting may refuse it,
            // but what is accepted must be the original text.
            for (bool allow : {true, false}) {
                a.SetAllowCBC(allow);
                expectRefusalOrOriginal(
                    [&] {
                        a.DecryptByString(input);
                        return result(a);
                    },
                    &plain, input);
            }
            // The CBC reader gets the AES files too, and must refuse them or give the original
            // text.
            expectRefusalOrOriginal(
                [&] {
                    c.DecryptByString(input);
                    return result(c);
                },
                &plain, input);
        }
        // The header is the third comma-separated field of the file. It is also changed alone, so
        // that ReadHeader meets bad text directly and not only behind the checks of a whole file.
        const QByteArray header = m.next(fixture("sample_aes.K01").split(',').value(2));
        expectRefusalOrOriginal(
            [&] {
                h.ReadHeader(QString::fromLatin1(header));
                return QByteArray();
            },
            nullptr, header);
    }
}
