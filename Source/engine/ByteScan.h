#pragma once

#include <QtGlobal>

#include <array>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The readers of whole K01 files look at every byte for a few that matter (the value
// separator, line breaks, the double quote, bytes outside ASCII); these find them sixteen
// bytes at a time.

// A loop over the masks that counts and finds bits: built a second time for processors that
// have instructions for it (x86-64-v3), the one that fits chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define K01_HOT_LOOP [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define K01_HOT_LOOP
#endif

// Bit i of each mask stands for byte i of a block of sixteen.
struct TByteBlock
{
    quint32 Bars;   // "|"
    quint32 Others; // CR, LF and the double quote
    quint32 High;   // bytes of 0x80 and above
};

// Classes the sixteen bytes at p, all of which must be readable.
inline TByteBlock ClassifyBlock16(const char *p)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i bars = _mm_cmpeq_epi8(v, _mm_set1_epi8('|'));
    const __m128i others = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    return {quint32(_mm_movemask_epi8(bars)), quint32(_mm_movemask_epi8(others)),
            quint32(_mm_movemask_epi8(v))};
#else
    TByteBlock block{0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b == '|')
            block.Bars |= 1u << i;
        if (b == '\r' || b == '\n' || b == '"')
            block.Others |= 1u << i;
        if (b >= 0x80)
            block.High |= 1u << i;
    }
    return block;
#endif
}

// Masks of the bytes of a text, 64 bytes to a word: bit i of word w stands for the byte at
// 64 w + i from the text's start, and no bit for a byte past its end. Made with the widest
// vectors the processor has.
class TTextMasks
{
public:
    // Classes the bytes of [begin, end); the 63 bytes after end must be readable.
    void Classify(const char *begin, const char *end);
    const char *Base() const { return FBase; }
    qsizetype Size() const { return FSize; }
    // The three masks of a word side by side.
    struct TWord
    {
        quint64 Bars;
        quint64 Others;
        quint64 High;
    };
    const TWord *Words() const { return FWords.data(); }
    quint64 Bars(qsizetype word) const { return FWords[size_t(word)].Bars; }
    quint64 Others(qsizetype word) const { return FWords[size_t(word)].Others; }
    quint64 High(qsizetype word) const { return FWords[size_t(word)].High; }

private:
    const char *FBase = nullptr;
    qsizetype FSize = 0;
    std::vector<TWord> FWords;
};

// The offset of the n-th "|" (counting from 1) in the size bytes at p, or -1 when there are
// fewer, count then telling how many there are.
inline qsizetype FindNthBar(const char *p, qsizetype size, qsizetype n, qsizetype &count)
{
    count = 0;
    qsizetype at = 0;
#if defined(__SSE2__)
    // The bars of a block, counted by their halves.
    static constexpr auto kBits = [] {
        std::array<quint8, 256> bits{};
        for (int i = 0; i < 256; ++i)
            bits[size_t(i)] = quint8(std::popcount(unsigned(i)));
        return bits;
    }();
    const __m128i bar = _mm_set1_epi8('|');
    for (; size - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bar)));
        const qsizetype here = kBits[hits & 0xFF] + kBits[hits >> 8];
        if (count + here < n) {
            count += here;
            continue;
        }
        for (; count + 1 < n; hits &= hits - 1)
            ++count;
        return at + std::countr_zero(hits);
    }
#endif
    for (; at < size; ++at) {
        if (p[at] != '|')
            continue;
        if (count + 1 == n)
            return at;
        ++count;
    }
    return -1;
}

// Whether the first `length` bytes at p (a multiple of three, at most 15) are characters of
// three bytes whose lead is E1 to EC, EE or EF (any continuation byte may follow those), as
// Chinese text mostly is: well-formed UTF-8 of length / 3 code units. The sixteen bytes at p
// must be readable. False is no verdict: such bytes are walked one by one.
inline bool IsPlainThreeByteRun(const char *p, int length)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const quint32 continuation =
        quint32(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xC0)))) & _mm_movemask_epi8(v));
    const __m128i lead3 =
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xF0))), _mm_set1_epi8(char(0xE0)));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE0))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xED))));
    const quint32 leads = quint32(_mm_movemask_epi8(_mm_andnot_si128(special, lead3)));
    const quint32 inside = (1u << length) - 1;
    return (leads & inside) == (0b001001001001001u & inside) &&
           (continuation & inside) == (0b110110110110110u & inside);
#else
    Q_UNUSED(p);
    Q_UNUSED(length);
    return false;
#endif
}

// The first CR or LF in [p, end), or end.
inline const char *FindLineBreak(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (hits != 0)
            return p + std::countr_zero(unsigned(hits));
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}
