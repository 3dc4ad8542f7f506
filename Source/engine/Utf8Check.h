#pragma once

#include <QByteArrayView>

#include <cstring>

// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF), the same verdict as the strict decoder, without decoding, and how many
// UTF-16 code units they decode to. The readers of whole files run them over every byte, so
// runs of ASCII are passed eight bytes at a time.

// Walks bytes up to end; false at the first byte that is not well-formed. Units grows by the
// UTF-16 code units of what was walked (a character outside the BMP counts two).
inline bool WalkUtf8(const unsigned char *p, const unsigned char *end, qsizetype &units)
{
    constexpr quint64 kHighBits = 0x8080808080808080ull;
    while (p < end) {
        for (quint64 word; end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & kHighBits) == 0);) {
            p += 8;
            units += 8;
        }
        for (; p < end && *p < 0x80; ++p)
            ++units;
        // A run of characters outside ASCII.
        while (p < end && *p >= 0x80) {
            const unsigned char b = *p;
            if ((b & 0xF0) == 0xE0 && end - p >= 3) { // three bytes, as most Chinese characters
                const unsigned char c1 = p[1];
                if ((c1 & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (b == 0xE0 && c1 < 0xA0) ||
                    (b == 0xED && c1 > 0x9F))
                    return false;
                p += 3;
                ++units;
                continue;
            }
            int length;
            unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
            if (b >= 0xC2 && b <= 0xDF) {
                length = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                length = 4;
                if (b == 0xF0)
                    lo = 0x90;
                else if (b == 0xF4)
                    hi = 0x8F;
            } else {
                return false; // a stray continuation byte, C0, C1, F5 to FF, or E0 to EF cut short
            }
            if (end - p < length || p[1] < lo || p[1] > hi)
                return false;
            for (int i = 2; i < length; ++i)
                if ((p[i] & 0xC0) != 0x80)
                    return false;
            p += length;
            units += length == 4 ? 2 : 1;
        }
    }
    return true;
}

inline bool IsWellFormedUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype units = 0;
    return WalkUtf8(p, p + bytes.size(), units);
}

// The UTF-16 length of the bytes, or -1 when they are not well-formed UTF-8.
inline qsizetype Utf8Utf16Length(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype units = 0;
    return WalkUtf8(p, p + bytes.size(), units) ? units : -1;
}

// UTF-8 bytes trimmed as their text is: without the characters of code 32 or less at both
// ends, which are single bytes (every byte of a character outside ASCII is 0x80 or above).
inline QByteArrayView TrimmedUtf8(QByteArrayView bytes)
{
    qsizetype begin = 0, end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= 32)
        --end;
    return bytes.sliced(begin, end - begin);
}

// Whether the bytes are ASCII, that is, whether their text is.
inline bool IsAsciiBytes(QByteArrayView bytes)
{
    for (const char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80)
            return false;
    return true;
}
