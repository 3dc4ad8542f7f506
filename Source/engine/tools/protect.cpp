// Builds the program's protected data files from plain CSV: the protected-file format with
// its CRC text, tax type JAF, AES body, under the shipped-file password. The password is
// taken from the environment variable K01_PROTECT_PASSWORD when it is set, else the default
// of the setting; it never appears on the command line. The settings of whoever runs the
// build are not read, so the files always match the program's defaults.
//
//   protect INPUT.csv OUTPUT.dat
//   protect --decrypt INPUT.dat OUTPUT.csv
#include "Encrypts.h"
#include "Exceptions.h"
#include "ProtectionSettings.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
int Usage()
{
    std::fputs("usage: protect [--decrypt] INPUT OUTPUT\n", stderr);
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool decrypt = !args.isEmpty() && args.first() == QStringLiteral("--decrypt");
    if (decrypt)
        args.removeFirst();
    if (args.size() != 2)
        return Usage();

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        std::fputs("protect: cannot create a temporary folder\n", stderr);
        return 1;
    }
    plat::setSettingsFileOverride(settingsDir.filePath(QStringLiteral("settings.ini")));

    const QByteArray fromEnv = qgetenv("K01_PROTECT_PASSWORD");
    const QString password =
        fromEnv.isEmpty() ? TProtectionSettings::ShippedFilePassword() : QString::fromUtf8(fromEnv);

    try {
        TEncrypt encrypt;
        encrypt.SetTax(TTaxType::JAF);
        encrypt.SetCryptoType(ctAES);
        encrypt.SetCheckCRC(true);
        encrypt.SetFileSource(QDir::cleanPath(args[0]));
        encrypt.SetFileDestination(QDir::cleanPath(args[1]));
        encrypt.SetPW(password);
        if (decrypt)
            encrypt.Decrypt();
        else
            encrypt.Encrypt();
    } catch (const Exception &e) {
        std::fprintf(stderr, "protect: %s: %s\n", qPrintable(args[0]), e.message().toLocal8Bit().constData());
        return 1;
    }
    plat::setSettingsFileOverride(QString());
    return 0;
}
