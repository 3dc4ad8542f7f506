#pragma once

#include <QString>

// The fixed secrets of the file-protection units: passwords, salts, heads and key constants.
// Each is a program setting whose default is the value every existing file was made with, so
// a changed setting only makes sense together with files made under the new value. These
// values are never logged, shown or written anywhere by the program.
class TProtectionSettings final
{
public:
    TProtectionSettings() = delete;

    // Password of the shipped data files k01.dat and TaxAdd.dat (tax type JAF).
    static QString ShippedFilePassword();
    // Salt of the password-derived AES key and vector.
    static QString AESKeySalt();
    // Password a new protected-file component starts with.
    static QString EncryptDefaultPassword();
    // Body passwords of the protected-file tax types ZEL and OBR.
    static QString EncryptPasswordZEL();
    static QString EncryptPasswordOBR();
    // Heads of the protected-file tax types YTH and QOV, WEM, KUD, JAF.
    static QString EncryptHeadYTH();
    static QString EncryptHeadShared();
    // Key constant of the block-chaining cipher of enciphered K01 files.
    static QString CBCKeyConstant();
    // Password of the enciphered header of the "AES," container.
    static QString AESHeaderPassword();
};
