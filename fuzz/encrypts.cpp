// The protected-file reader of the program's data files, under every tax type, with and
// without the CRC text; the password-free recovery, the hexadecimal reader and the reading
// of the tax registration number from a source file.
#include "FuzzSupport.h"

#include "Encrypts.h"
#include "Exceptions.h"
#include "ProtectionSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {
struct Setup
{
    TTaxType tax;
    const char *password; // nullptr: the shipped-file password
    bool crc;
};

const Setup kSetups[] = {
    {TTaxType::JAF, nullptr, true},      {TTaxType::JAF, nullptr, false},
    {TTaxType::ZEL, "A123456789", true}, {TTaxType::OBR, "obr-caller", true},
    {TTaxType::YTH, "稅籍密碼ab", true}, {TTaxType::DEF, "quillmorn", true},
    {TTaxType::DEF, "quillmorn", false},
};

void decryptStream(const QByteArray &input, const Setup &setup)
{
    TEncrypt e;
    e.SetTax(setup.tax);
    e.SetPW(setup.password ? QString::fromUtf8(setup.password) : TProtectionSettings::ShippedFilePassword());
    e.SetHeadPw(QStringLiteral("abcd/efgh/1234"));
    e.SetCheckCRC(setup.crc);
    QByteArray source = input;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        e.DecryptByStream(in, out);
    } catch (const Exception &) {
    }
}

void onFiles(const QString &source, const QString &dest, const std::function<void(TEncrypt &)> &operation)
{
    TEncrypt e;
    e.SetFileSource(source);
    e.SetFileDestination(dest);
    try {
        operation(e);
    } catch (const Exception &) {
    }
    QFile::remove(dest);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const Setup &setup : kSetups)
        decryptStream(input, setup);

    const QString source = fuzz::writeInput(QStringLiteral("protected.dat"), data, size);
    const QString dest = QDir(fuzz::workDir()).filePath(QStringLiteral("plain.out"));
    onFiles(source, dest, [](TEncrypt &e) {
        e.SetCryptoType(ctCBC);
        e.SetTax(TTaxType::JAF);
        e.SetCheckCRC(false);
        e.DecryptByNoPw();
    });
    onFiles(source, dest, [](TEncrypt &e) { e.HexToAscii(); });
    // ZEL without a password takes the tax registration number from the source's head.
    onFiles(source, dest, [](TEncrypt &e) {
        e.SetTax(TTaxType::ZEL);
        e.SetPW(QString());
        e.Encrypt();
    });
    QFile::remove(source);
    return 0;
}
