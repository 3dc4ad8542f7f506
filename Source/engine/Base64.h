#pragma once

#include <QByteArray>
#include <QString>

// Base64 with the standard alphabet of RFC 4648 and "=" as the pad character.
class TBase64 final
{
public:
    TBase64() = delete;

    // No line breaks; without TerminateWithEqualSigns the trailing "=" or "==" is left off.
    static QString Encode(const QByteArray &Bytes, bool TerminateWithEqualSigns);
    // Accepts padded and unpadded text, CR and LF anywhere and blanks or control characters
    // at both ends. Raises Exception "Wrong decoded message length" or "Wrong character in
    // decoded message"; "=" is accepted only as the last one or two characters.
    static QByteArray Decode(const QString &EncodedText);
    // The text cut into lines of Column characters joined by CR LF; Column <= 0: unchanged.
    static QString NewLineAfterColumn(const QString &EncodedText, int Column);
};
