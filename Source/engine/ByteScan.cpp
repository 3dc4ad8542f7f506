/*
 * Turns a text into bit masks, 64 bytes to a word, for separators, for line breaks and quotes, and
 * for bytes outside ASCII. Classify sizes the words, lets the AVX2 loop fill them where the
 * processor has it and the 16-byte loop otherwise, then clears the bits past the end. Both loops
 * must produce identical words, as readers cannot tell which one ran.
 */
#include "ByteScan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define K01_AVX2_CLASSIFY 1
#endif

namespace {

void ClassifyWords(const char *p, size_t words, TTextMasks::TWord *out)
{
    for (size_t w = 0; w < words; ++w, p += 64) {
        quint64 b = 0, o = 0, h = 0;
        for (int k = 0; k < 4; ++k) {
            const TByteBlock block = ClassifyBlock16(p + 16 * k);
            // Block k covers bytes 16k to 16k + 15: a bar at byte 37 is bit 5 of block 2 and lands
            // on bit 37.
            b |= quint64(block.Bars) << (16 * k);
            o |= quint64(block.Others) << (16 * k);
            h |= quint64(block.High) << (16 * k);
        }
        out[w] = {b, o, h};
    }
}

#if defined(K01_AVX2_CLASSIFY)
// The same, 32 bytes at a time.
__attribute__((target("avx2"))) void ClassifyWordsAvx2(const char *p, size_t words, TTextMasks::TWord *out)
{
    const __m256i bar = _mm256_set1_epi8('|');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i quote = _mm256_set1_epi8('"');
    for (size_t w = 0; w < words; ++w, p += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        const __m256i otherLo =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(lo, lf)),
                            _mm256_cmpeq_epi8(lo, quote));
        const __m256i otherHi =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(hi, cr), _mm256_cmpeq_epi8(hi, lf)),
                            _mm256_cmpeq_epi8(hi, quote));
        // movemask returns an int that is negative when byte 31 matches; going through quint32
        // keeps its sign from filling the upper half of the word.
        out[w].Bars = quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, bar)))) |
                      quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, bar)))) << 32;
        out[w].Others = quint64(quint32(_mm256_movemask_epi8(otherLo))) |
                        quint64(quint32(_mm256_movemask_epi8(otherHi))) << 32;
        // movemask collects the top bit of each byte, which is set just for 0x80 and above, so no
        // comparison is needed.
        out[w].High = quint64(quint32(_mm256_movemask_epi8(lo))) | quint64(quint32(_mm256_movemask_epi8(hi)))
                                                                       << 32;
    }
}

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

} // namespace

void TTextMasks::Classify(const char *begin, const char *end)
{
    FBase = begin;
    FSize = end - begin;
    // Rounds up: 70 bytes take two words, and the loops then read 128 bytes, 58 of them past the
    // end.
    const size_t words = size_t((FSize + 63) / 64);
    FWords.resize(words);
#if defined(K01_AVX2_CLASSIFY)
    if (HaveAvx2())
        ClassifyWordsAvx2(begin, words, FWords.data());
    else
#endif
        ClassifyWords(begin, words, FWords.data());
    // For 70 bytes tail is 6 and inside is 63, which keeps the last word's low six bits. A tail of
    // 0 needs no trimming, and skipping it also keeps back() off the empty vector of an empty
    // text.
    if (const qsizetype tail = FSize % 64) {
        const quint64 inside = (quint64(1) << tail) - 1;
        FWords.back().Bars &= inside;
        FWords.back().Others &= inside;
        FWords.back().High &= inside;
    }
}
