#pragma once

#include <QByteArrayView>
#include <QString>

// Check digits of business numbers and personal IDs, ROC dates, full-width digits and the
// text and amount tests of the content rules. Pure routines; only ToFullWidthDigits raises.

bool IsBusinessNoValid(const QString &text);
bool IsEightDigits(const QString &text);
bool IsPersonalIdValid(const QString &text);
bool IsPersonalIdForm(const QString &text);
// The same checks of a text given as its UTF-8 bytes, with the same verdicts.
bool IsBusinessNoValid(QByteArrayView utf8);
bool IsPersonalIdValid(QByteArrayView utf8);

bool IsRocDateValid(const QString &text);
bool IsValidYMD(int year, int month, int day);
QString RocToday();
QString FormatROCDate(const QString &isROCDate, const QString &isDateFormat);

// Raises EConvertError on a character other than 0-9.
QString ToFullWidthDigits(const QString &digits);

bool IsBlankText(const QString &text);
bool IsAllBlanks(const QString &text);
bool IsDigitChar(QChar c);
bool IsDigitsOrDots(const QString &text);
bool IsDigitsOnly(const QString &text);
bool IsBlankField(const QString &text);
bool IsBadAmountText(const QString &text);
bool HasOverpunchSign(const QString &text);
bool HasNonAsciiChar(const QString &text);
// Amounts scaled by 10,000; true when they differ by at most 10 whole units.
bool IsWithinTolerance(qint64 a, qint64 b);
