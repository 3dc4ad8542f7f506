// Decryption of the password-derived AES-256-CBC: raw, Base64, hexadecimal, streams and
// files.
#include "FuzzSupport.h"

#include "AESCrypto.h"
#include "Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <functional>

namespace {
// Only Exception counts as a proper refusal of bad input; anything else escapes and ends the run
// as a finding.
void refuseOrPass(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Shared by all inputs, so the password is set on the first one and not again while it stays
    // non-empty.
    static TAESCrypto crypto;
    if (crypto.Password().isEmpty())
        crypto.SetPassword(QStringLiteral("quillmorn"));
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    refuseOrPass([&] { (void)crypto.Decrypt(input); });
    refuseOrPass([&] { (void)crypto.DecryptB64ToBytes(input); });
    refuseOrPass([&] { (void)crypto.DecryptB64ToStr(input); });
    refuseOrPass([&] { (void)crypto.DecryptHexToStr(input); });
    refuseOrPass([&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        crypto.DecryptB64ToStream(QString::fromLatin1(input), out);
    });
    refuseOrPass([&] {
        QByteArray source = input;
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        // The first byte picks a start from 0 to size, so decryption also begins mid-data or at
        // the very end. With 3 bytes, a first byte of 6 gives 6 % 4 = 2.
        in.seek(size > 0 ? data[0] % (size + 1) : 0);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        crypto.DecryptStream(in, out);
    });
    const QString source = fuzz::writeInput(QStringLiteral("cipher.bin"), data, size);
    const QString dest = QDir(fuzz::workDir()).filePath(QStringLiteral("plain.bin"));
    refuseOrPass([&] { (void)crypto.DecryptFile(source, dest); });
    // Both files go, so the next input cannot meet output left by this one.
    QFile::remove(source);
    QFile::remove(dest);
    return 0;
}
