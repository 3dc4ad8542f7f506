/*
 * Enciphers and deciphers byte strings as a chain of 16-byte blocks, keyed by two MD5 digests of
 * the password, and finds a wrong password or damaged data through a CRC-32 stored behind the
 * text. The file, string and stream operations bring their input to EncryptStream or
 * DecryptStream, which check the lengths, keep the input in FSurStream and put the result of
 * Encode or Decode in FDesStream. SaveToFile, SaveToStream and getString hand out FDesStream, so
 * they come after an operation that succeeded. The password must be set before either direction
 * runs.
 */
#include "CBCEncrypt.h"

#include "CRC32.h"
#include "Exceptions.h"
#include "MD5Digest.h"
#include "Presenter.h"
#include "ProtectionSettings.h"
#include "ProtectionStreams.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {
constexpr qsizetype BlockSize = 16;
// Three blocks. The same minimum holds for the plain text and for the enciphered data, though 48
// bytes of text grow to 64 when enciphered.
constexpr qsizetype MinDataLength = 48;
constexpr qsizetype MinPasswordLength = 8;

[[noreturn]] void Fail(const QString &text)
{
    throw EStreamError(text);
}
[[noreturn]] void DataError()
{
    Fail(QStringLiteral("Password or Data is error!!"));
}

// Both block keys of one call. The destructor wipes them on every way out, including the
// exceptions that Decode raises.
struct Keys
{
    QByteArray K1;
    QByteArray K2;
    ~Keys()
    {
        ProtectionStreams::Wipe(K1);
        ProtectionStreams::Wipe(K2);
    }
};

// K1 comes from the password followed by the constant, K2 from the reversed password followed by
// the same constant: for "12345678" the second starts with "87654321". Both directions must derive
// the same pair, so a change here makes existing files unreadable.
void DeriveKeys(const QByteArray &pw, Keys &keys)
{
    const QByteArray constant = plat::toAnsi(TProtectionSettings::CBCKeyConstant());
    QByteArray reversed = pw;
    std::reverse(reversed.begin(), reversed.end());
    QByteArray k1Source = pw + constant;
    QByteArray k2Source = reversed + constant;
    keys.K1 = MD5Digest(k1Source);
    keys.K2 = MD5Digest(k2Source);
    ProtectionStreams::Wipe(reversed);
    ProtectionStreams::Wipe(k1Source);
    ProtectionStreams::Wipe(k2Source);
}

void XorBlock(char *block, const char *a)
{
    for (qsizetype i = 0; i < BlockSize; ++i)
        block[i] = char(block[i] ^ a[i]);
}

// The pad count n (1 to 16) is written as the byte whose hexadecimal digits are n's decimal
// digits: 0x01 to 0x09, then 0x10 to 0x16.
char PadByte(int n)
{
    return char((n / 10) * 16 + n % 10);
}

// A 48-byte text plus 8 CRC digits makes 56 bytes, so n is 8 and the result has 64. At an exact
// multiple, such as 56 + 8 = 64, a whole block of 16 is added, because Decode always expects a pad
// count.
QByteArray Encode(const QByteArray &m, const QByteArray &pw)
{
    QByteArray u = m + TCRC32::OfBytes(m).toLatin1();
    const int n = int(BlockSize - u.size() % BlockSize);
    u.append(n, PadByte(n));

    Keys keys;
    DeriveKeys(pw, keys);
    // Taken from the plain blocks before the chaining changes them; Decode rebuilds this digest
    // once it has recovered those blocks.
    const QByteArray v = MD5Digest(u.mid(BlockSize));
    char *c = u.data();
    XorBlock(c, v.constData());
    XorBlock(c, keys.K1.constData());
    for (qsizetype off = BlockSize; off < u.size(); off += BlockSize) {
        // Each block takes in the finished block before it, so the loop must run forwards and
        // after the first block is done.
        XorBlock(c + off, c + off - BlockSize);
        XorBlock(c + off, keys.K1.constData());
    }
    // K2 masks blocks 0, 2, 4 and so on, after the chaining. Masking earlier would feed masked
    // blocks into the chain, which Decode does not expect.
    for (qsizetype off = 0; off < u.size(); off += 2 * BlockSize)
        XorBlock(c + off, keys.K2.constData());
    return u;
}

// Raises DataError for anything that does not decode to a text with its own CRC.
QByteArray Decode(const QByteArray &d, const QByteArray &pw)
{
    Keys keys;
    DeriveKeys(pw, keys);
    QByteArray c = d;
    // The steps of Encode are undone in reverse order, so the K2 mask comes off first.
    // DecryptStream has checked that the data are whole blocks and not empty.
    for (qsizetype off = 0; off < c.size(); off += 2 * BlockSize)
        XorBlock(c.data() + off, keys.K2.constData());
    // u is changed while c keeps the chained blocks, since each block needs its predecessor as it
    // was before deciphering.
    QByteArray u = c;
    for (qsizetype off = BlockSize; off < u.size(); off += BlockSize) {
        XorBlock(u.data() + off, c.constData() + off - BlockSize);
        XorBlock(u.data() + off, keys.K1.constData());
    }
    // The first block last: its vector is the digest of all the others.
    const QByteArray v = MD5Digest(u.mid(BlockSize));
    XorBlock(u.data(), v.constData());
    XorBlock(u.data(), keys.K1.constData());
    ProtectionStreams::Wipe(c);

    const quint8 last = quint8(u.back());
    // Each half of the pad byte is a decimal digit, so a half above 9 cannot come from PadByte.
    // 0x16 reads as 1 * 10 + 6 = 16.
    if ((last >> 4) > 9 || (last & 15) > 9)
        DataError();
    const qsizetype count = (last >> 4) * 10 + (last & 15);
    // Leaves room for the eight CRC digits, so textLength below cannot be negative.
    if (count == 0 || count >= u.size() || u.size() - count < 8)
        DataError();
    const qsizetype textLength = u.size() - count - 8;
    QByteArray m = u.left(textLength);
    const QByteArray crc = u.mid(textLength, 8);
    ProtectionStreams::Wipe(u);
    if (TCRC32::OfBytes(m).toLatin1() != crc) {
        ProtectionStreams::Wipe(m);
        DataError();
    }
    return m;
}

QByteArray ReadInput(QIODevice &input)
{
    QByteArray data = ProtectionStreams::ReadAllFromStart(input);
    input.seek(0);
    return data;
}

// "description|pattern|..." as the presenter's filters; "*.*" matches every file.
QStringList DialogFilters(const QString &filter)
{
    // The default filter comes out as "ALL FILE (*)": the pattern in the description's brackets is
    // cut off and the converted one put in its place.
    const QString source = filter.isEmpty() ? QStringLiteral("ALL FILE (*.*)|*.*") : filter;
    const QStringList parts = source.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        out << description + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return out;
}
} // namespace

TCBCEncrypt::TCBCEncrypt(TComponent *Owner) : TComponent(Owner) {}

TCBCEncrypt::~TCBCEncrypt()
{
    ProtectionStreams::Wipe(FPW);
    ProtectionStreams::Wipe(FSurStream);
    ProtectionStreams::Wipe(FDesStream);
}

void TCBCEncrypt::EncryptStream(QIODevice &Input)
{
    // The old result goes before anything can fail, so a failed operation leaves no earlier result
    // to be saved by mistake.
    ProtectionStreams::Wipe(FDesStream);
    ProtectionStreams::Wipe(FSurStream);
    FSurStream = ReadInput(Input);
    const QByteArray &m = FSurStream;
    if (m.size() < MinDataLength)
        Fail(QStringLiteral("Data is not enough!!"));
    if (FPW.size() < MinPasswordLength)
        Fail(QStringLiteral("Password of length must At least 8 !!"));
    FDesStream = Encode(m, FPW);
}

void TCBCEncrypt::DecryptStream(QIODevice &Input)
{
    ProtectionStreams::Wipe(FDesStream);
    ProtectionStreams::Wipe(FSurStream);
    FSurStream = ReadInput(Input);
    const QByteArray &d = FSurStream;
    // Empty input passes this test, as 0 is a multiple of 16, and is refused by the minimum length
    // below.
    if (d.size() % BlockSize != 0)
        Fail(QStringLiteral("Encry Data length error!!"));
    if (d.size() < MinDataLength)
        Fail(QStringLiteral("Encry Data is not enough!!At least ") + QString::number(MinDataLength) +
             QStringLiteral(" bytes !!"));
    if (FPW.size() < MinPasswordLength)
        Fail(QStringLiteral("Password of length must At least 8 !!"));
    FDesStream = Decode(d, FPW);
}

QString TCBCEncrypt::ChooseOpenFile(bool &Chosen) const
{
    plat::FileDialogRequest request;
    request.kind = plat::FileDialogRequest::Open;
    request.caption =
        FDialogTitle.isEmpty() ? QString::fromUtf8("請選擇來源檔案進行加/解密動作") : FDialogTitle;
    request.filters = DialogFilters(FDialogFilter);
    request.defaultSuffix = FDialogDefaultExt;
    const std::optional<QString> path = plat::presenter().fileDialog(request);
    Chosen = path.has_value();
    return path.value_or(QString());
}

void TCBCEncrypt::RunOnFile(const QString &FileName, bool Encrypting)
{
    if (FileName.isEmpty())
        Fail(QStringLiteral("File Name is Empty!!"));
    QBuffer input;
    input.setData(ProtectionStreams::ReadWholeFile(FileName));
    input.open(QIODevice::ReadOnly);
    if (Encrypting) {
        FInputFileName = FileName;
        EncryptStream(input);
    } else {
        DecryptStream(input);
    }
}

void TCBCEncrypt::EncryptByFile(const QString &FilePathWithName)
{
    QString name = FilePathWithName;
    if (FUseDialog) {
        bool chosen = false;
        name = ChooseOpenFile(chosen);
        // A cancelled dialog raises here, while DecryptByFile falls back to the name it was given.
        if (!chosen)
            Fail(QStringLiteral("User Cancel!!"));
    }
    RunOnFile(name, true);
}

void TCBCEncrypt::EncryptByFile()
{
    // The empty name works only with UseDialog on; otherwise RunOnFile raises an error for it.
    EncryptByFile(QString());
}

void TCBCEncrypt::EncryptByString(const QByteArray &data)
{
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    EncryptStream(input);
}

void TCBCEncrypt::EncryptByStream(QIODevice &Stream)
{
    EncryptStream(Stream);
    Stream.seek(0);
}

void TCBCEncrypt::DecryptByFile(const QString &FilePathWithName)
{
    QString name = FilePathWithName;
    if (FUseDialog) {
        bool chosen = false;
        const QString path = ChooseOpenFile(chosen);
        // After a cancel the name passed in stays; from the overload without a name it is empty,
        // and RunOnFile raises.
        if (chosen)
            name = path;
    }
    RunOnFile(name, false);
}

void TCBCEncrypt::DecryptByFile()
{
    DecryptByFile(QString());
}

void TCBCEncrypt::DecryptByString(const QByteArray &data)
{
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    DecryptStream(input);
}

void TCBCEncrypt::DecryptByStream(QIODevice &Stream)
{
    DecryptStream(Stream);
    Stream.seek(0);
}

void TCBCEncrypt::SaveToFile(const QString &FileName)
{
    QString name = FileName;
    if (FUseDialog) {
        plat::FileDialogRequest request;
        request.kind = plat::FileDialogRequest::Save;
        request.caption = FDialogTitle.isEmpty() ? QString::fromUtf8("加/解密結果存檔") : FDialogTitle;
        request.fileName = FileName;
        request.filters = DialogFilters(FDialogFilter);
        request.defaultSuffix = FDialogDefaultExt;
        // The dialog's own question is turned off because the message box below asks, with Cancel
        // as its default.
        request.confirmOverwrite = false;
        const std::optional<QString> path = plat::presenter().fileDialog(request);
        if (!path)
            Fail(QStringLiteral("User Cancel!!"));
        name = *path;
        if (!name.isEmpty() && QFileInfo::exists(name)) {
            plat::MessageBoxRequest box;
            box.caption = QString::fromUtf8("系統提示訊息");
            box.text = QString::fromUtf8("檔案已存在,  請問您確定要覆蓋嗎?");
            box.buttons = plat::Ok | plat::Cancel;
            box.icon = plat::MsgIcon::Question;
            box.defaultButton = plat::Cancel;
            if (plat::presenter().messageBox(box) != plat::Ok)
                Fail(QStringLiteral("User Cancel!!"));
        }
    }
    if (name.isEmpty())
        Fail(QStringLiteral("File Name is Empty!!"));
    FOutputFileName = name;
    plat::writeFileSafely(name, FDesStream);
}

void TCBCEncrypt::SaveToFile()
{
    SaveToFile(QString());
}

void TCBCEncrypt::SaveToStream(QIODevice &Stream)
{
    // The stream must be able to seek: the result is written from position 0, and the stream is
    // rewound for its reader.
    if (!Stream.seek(0))
        Fail(QStringLiteral("Stream write error"));
    ProtectionStreams::WriteExact(Stream, FDesStream);
    Stream.seek(0);
}

QString TCBCEncrypt::getString() const
{
    return plat::fromAnsi(FDesStream);
}
