#pragma once

#include "AESCrypto.h"
#include "CBCEncrypt.h"

#include <QString>
#include <QStringList>

// The enciphered header of an "AES," container: seven named values, written as a comma text
// enciphered under the header password (a setting), so that any reader can open any header.
class TAESHeader final
{
public:
    TAESHeader();

    const QString &Version() const { return FValues[0]; }
    const QString &CreateDate() const { return FValues[1]; }
    void SetCreateDate(const QString &Value) { FValues[1] = Value; }
    const QString &PlainCRC() const { return FValues[2]; }
    const QString &Tax() const { return FValues[3]; }
    void SetTax(const QString &Value) { FValues[3] = Value; }
    const QString &Id() const { return FValues[4]; }
    void SetId(const QString &Value) { FValues[4] = Value; }
    const QString &certTp() const { return FValues[5]; }
    void SetCertTp(const QString &Value) { FValues[5] = Value; }
    const QString &extData() const { return FValues[6]; }
    void SetExtData(const QString &Value) { FValues[6] = Value; }

    // The HEADER field of the current values; CreateDate becomes the local time of writing.
    QString GetHeader();
    // Sets the seven values from a HEADER field; raises EStreamError "Data is error!!" or
    // "Data Header is error!!" and then keeps the values it had.
    void ReadHeader(const QString &data);

private:
    friend class TAESEncrypt;
    void SetPlainCRC(const QString &Value) { FValues[2] = Value; }
    void ClearValues();

    QStringList FValues;
    TAESCrypto FAES;
};

// Writes and reads the "AES," text container of enciphered K01 files:
//   "AES," CRC "," HEADER "," CIPHER
// with CRC the CRC-32 text of HEADER "," CIPHER, HEADER the enciphered header and CIPHER the
// Base64 text of the AES-256-CBC cipher of the plain bytes under PW. Input that does not start
// with "AES" goes to the block-chaining cipher while AllowCBC is set, so one call reads both
// formats.
class TAESEncrypt final : public TCBCEncrypt
{
public:
    explicit TAESEncrypt(TComponent *Owner = nullptr);

    TAESHeader &EncryptHeader() { return FEncryptHeader; }
    const TAESHeader &DecryptHeader() const { return FDecryptHeader; }
    // Both directions use the block-chaining cipher only.
    bool FixedCBC() const { return FFixedCBC; }
    void SetFixedCBC(bool Value) { FFixedCBC = Value; }
    // Decryption hands input without the "AES" prefix to the block-chaining cipher.
    bool AllowCBC() const { return FAllowCBC; }
    void SetAllowCBC(bool Value) { FAllowCBC = Value; }

    // Whether the stream's first three bytes are "AES"; its position is kept.
    bool CheckAESHeader(QIODevice &Source) const;

protected:
    void EncryptStream(QIODevice &Input) override;
    void DecryptStream(QIODevice &Input) override;

private:
    void CheckPassword() const;

    TAESHeader FEncryptHeader;
    TAESHeader FDecryptHeader;
    bool FFixedCBC = false;
    bool FAllowCBC = true;
    TAESCrypto FAES;
};
