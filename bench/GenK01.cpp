/*
 * Writes a K01 file in two passes over the same random draws. The header carries the capital, the
 * sum of all investors' totals, yet stands before their lines, so GenerateK01File first adds up
 * the amounts and then draws every investor again while writing. Nothing is kept between the
 * passes: each investor has its own stream, derived from the seed and its index. Text gathers in
 * the buffer of TOutput, which passes it to the file in blocks of about 1 MiB and needs a final
 * Close. Adding, removing or moving a draw changes the files that a given seed produces.
 */
#include "GenK01.h"

#include "Exceptions.h"
#include "IdCheck.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {
// splitmix64: small, fast and the same on every platform.
class TRng
{
public:
    explicit TRng(quint64 seed) : FState(seed) {}
    quint64 Next()
    {
        // The state itself only advances by an odd constant, so it visits all 2^64 values before
        // repeating; the lines below scramble a copy of it.
        quint64 z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    quint64 Below(quint64 n) { return Next() % n; }
    // Both ends are included, and hi must not be below lo. Between(2, 4) adds Below(3), which is 0
    // to 2, to 2.
    quint64 Between(quint64 lo, quint64 hi) { return lo + Below(hi - lo + 1); }
    template <typename T, size_t N> const T &Pick(const std::array<T, N> &items) { return items[Below(N)]; }

private:
    quint64 FState;
};

// Gives each index its own starting state. The multiplier is odd, so for one seed two different
// indexes never lead to the same state.
quint64 Mix(quint64 seed, quint64 index)
{
    return TRng(seed ^ (index * 0xD1B54A32D192ED03ull)).Next();
}

constexpr std::array<std::string_view, 24> kSurnames{"陳", "林", "黃", "張", "李", "王", "吳", "劉",
                                                     "蔡", "楊", "許", "鄭", "謝", "郭", "洪", "曾",
                                                     "邱", "廖", "賴", "周", "徐", "蘇", "葉", "歐陽"};
constexpr std::array<std::string_view, 32> kGiven{
    "志", "明", "俊", "傑", "淑", "芬", "美", "玲", "雅", "婷", "家", "豪", "建", "宏", "怡", "君",
    "文", "彥", "宗", "翰", "佳", "慧", "冠", "宇", "承", "恩", "秀", "英", "國", "華", "嘉", "瑋"};
constexpr std::array<std::string_view, 16> kFirmWords{"台灣", "永豐", "精密", "科技", "國際", "興業",
                                                      "電子", "光電", "實業", "投資", "開發", "生技",
                                                      "航運", "建設", "聯合", "綠能"};

// The largest 64-bit value has 20 digits, so 24 bytes always suffice and the error code of
// to_chars needs no test.
void AppendNumber(std::string &out, quint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Pads with zeros on the left but never cuts: 2 at width 7 becomes 0000002, while a longer number
// keeps all its digits and would widen the field.
void AppendPadded(std::string &out, quint64 value, int width)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(size_t(std::max(0, width - int(result.ptr - buffer))), '0');
    out.append(buffer, result.ptr);
}

// Each digit is multiplied by its weight and the digits of the product are added to the total.
// 1234567 gives 1+4+3+8+5+3+10 = 34, where 12 counts as 3 and 28 as 10; 34 % 5 is 4, so the last
// digit is 1 and the total becomes 35.
std::string BusinessNo(TRng &rng)
{
    static constexpr std::array<int, 8> weights{1, 2, 1, 2, 1, 2, 4, 1};
    std::string digits;
    int total = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = int(rng.Below(10));
        digits += char('0' + d);
        const int product = d * weights[size_t(i)];
        total += product / 10 + product % 10;
    }
    digits += char('0' + (10 - total % 5) % 5); // the last weight is 1: this digit makes total % 5 == 0
    return digits;
}

std::string PersonalId(TRng &rng)
{
    static constexpr std::array<int, 26> codes{10, 11, 12, 13, 14, 15, 16, 17, 34, 18, 19, 20, 21,
                                               22, 35, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31, 33};
    static constexpr std::array<int, 8> weights{8, 7, 6, 5, 4, 3, 2, 1};
    const int letter = int(rng.Below(26));
    const int code = codes[size_t(letter)];
    // The letter counts through its two-digit code: the tens have weight 1, the units weight 9.
    int sum = (code / 10) + (code % 10) * 9;
    std::string id(1, char('A' + letter));
    for (int i = 0; i < 8; ++i) {
        const int d = i == 0 ? int(rng.Between(1, 2)) : int(rng.Below(10));
        id += char('0' + d);
        sum += d * weights[size_t(i)];
    }
    // Brings the weighted sum to a multiple of 10. A sum of 121 gives 9; a sum of 130 gives 0,
    // because the outer % 10 turns the 10 into a single digit.
    id += char('0' + (10 - sum % 10) % 10);
    return id;
}

// The amounts of one investor: drawn first from its own stream, so that the first pass can
// add them up without drawing anything else.
struct TAmounts
{
    quint64 Shares, Ip, Other, Total, Cash, Stock;
};

TAmounts DrawAmounts(TRng &rng, quint64 maxShares)
{
    TAmounts a{};
    // maxShares must be at least 1000, or the range would be empty; MaxShares sees to that. One
    // draw in four keeps whole thousands, the others are divided by 10 and end up as multiples of
    // 100.
    a.Shares = rng.Between(1, maxShares / 1000) * 1000 / (rng.Below(4) == 0 ? 1 : 10);
    a.Shares = std::max<quint64>(a.Shares, 100);
    a.Other = a.Shares * 10;
    // One investor in 30 gets this extra part. With 1,200 shares Other is 12,000, Ip 2,400 and
    // Total 14,400.
    a.Ip = rng.Below(30) == 0 ? a.Other / 5 : 0;
    a.Total = a.Ip + a.Other;
    a.Cash = a.Shares * rng.Below(4);
    a.Stock = rng.Below(5) == 0 ? a.Shares : 0;
    return a;
}

quint64 MaxShares(qint64 lines)
{
    // The paid-in capital (the sum of every investment) must stay within 14 digits.
    const quint64 limit = 10'000'000'000'000ull / (10 * quint64(std::max<qint64>(lines, 1)));
    // 1,000,000 lines give 1,000,000 shares at most; 100,000 lines would give 10,000,000 and are
    // capped at 2,000,000. Ip can add a fifth on top of ten times the shares, so the sum may reach
    // 1.2 x 10^13, which still has 14 digits.
    return std::clamp<quint64>(limit, 1000, 2'000'000);
}

void AppendInvestor(std::string &out, const std::string &ban, qint64 index, quint64 seed, quint64 maxShares)
{
    // The amounts must be the first thing drawn from this stream. The summing pass seeds the same
    // stream and stops after them, so a draw placed earlier would make the capital differ from the
    // lines.
    TRng rng(Mix(seed, quint64(index)));
    const TAmounts a = DrawAmounts(rng, maxShares);
    const bool firm = rng.Below(7) == 0;
    out += ban;
    out += '|';
    // The header already uses serials 0000000 and 0000001, so index 0 becomes 0000002. The highest
    // allowed index, 9,999,997, becomes 9999999 and just fits seven digits.
    AppendPadded(out, quint64(index) + 2, 7);
    out += '|';
    // Both branches must write exactly values 3 to 6, each followed by a bar. A firm leaves value
    // 6 empty; a person gets a three-digit number there.
    if (firm) {
        for (int words = int(rng.Between(2, 4)); words > 0; --words)
            out += rng.Pick(kFirmWords);
        out += "股份有限公司|";
        out += BusinessNo(rng);
        out += "|4||";
    } else {
        out += rng.Pick(kSurnames);
        for (int chars = int(rng.Between(1, 2)); chars > 0; --chars)
            out += rng.Pick(kGiven);
        out += '|';
        out += PersonalId(rng);
        out += "|0|";
        AppendPadded(out, rng.Between(30, 105), 3);
        out += '|';
    }
    // Values 7 to 25: the investments (13), (14), (15) and their total (4), the cash and stock
    // dividends, eight amounts 0, no country code or TIN, the shares, (22) 0 and (23) = (5) - (22).
    for (quint64 v : {a.Ip, quint64(0), a.Other, a.Total, a.Cash, a.Stock}) {
        AppendNumber(out, v);
        out += '|';
    }
    // Eight zeros fill values 13 to 20 and the two bare bars leave 21 and 22 empty. The shares, 0
    // and the cash amount follow as 23 to 25, with no bar after the last.
    out += "0|0|0|0|0|0|0|0|||";
    AppendNumber(out, a.Shares);
    out += "|0|";
    AppendNumber(out, a.Cash);
    out += "\r\n";
}

void AppendHeader(std::string &out, const std::string &ban, quint64 capital)
{
    // The second part is written as capital - cash, so rounding cannot break the equation: 12,345
    // splits into 1,234 and 11,111.
    const quint64 cash = capital / 10;
    out += ban + "|A000000|永豐精密科技股份有限公司|A|03|1|1|財務部|王志明|林雅婷|02-23456789|"
                 "臺北市中正區忠孝西路一段100號12樓|02-23456790\r\n";
    out += ban + "|0000000|";
    AppendNumber(out, capital);
    out += '|';
    AppendNumber(out, capital - cash);
    out += '|';
    AppendNumber(out, cash);
    out += "|0|0|0|0|0|0|0|0|0|N|||114\r\n";
    out += ban + "|0000001|廠房擴建計畫|1130315|經授字第11300012345號|1141231\r\n";
}

class TOutput
{
public:
    explicit TOutput(const QString &path) : FFile(path)
    {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(u"無法建立檔案 "_s + path);
        // The extra 4096 bytes hold the line that carries the buffer past the limit, so it does
        // not have to grow.
        FBuffer.reserve(kFlushAt + 4096);
    }
    std::string &Buffer() { return FBuffer; }
    void FlushIfFull()
    {
        if (FBuffer.size() >= kFlushAt)
            Flush();
    }
    // Has to be called after the last line: no destructor writes what is still in FBuffer. QFile
    // buffers too, so a full disk may show only at the flush, which is why that result is tested
    // as well.
    void Close()
    {
        Flush();
        if (!FFile.flush())
            throw Exception(u"無法寫入檔案 "_s + FFile.fileName());
        FFile.close();
    }

private:
    void Flush()
    {
        if (FFile.write(FBuffer.data(), qint64(FBuffer.size())) != qint64(FBuffer.size()))
            throw Exception(u"無法寫入檔案 "_s + FFile.fileName());
        FBuffer.clear();
    }
    static constexpr size_t kFlushAt = size_t(1) << 20;
    QFile FFile;
    std::string FBuffer;
};
} // namespace

QString GenBusinessNo(quint64 seed)
{
    TRng rng(seed);
    return QString::fromStdString(BusinessNo(rng));
}

QString GenPersonalId(quint64 seed)
{
    TRng rng(seed);
    return QString::fromStdString(PersonalId(rng));
}

QString GenerateK01File(const QString &path, const TGenK01Options &options)
{
    if (options.InvestorLines < 0 || options.InvestorLines > 9'999'998)
        throw Exception(u"投資人筆數應介於 0 到 9999998 之間"_s);
    if (!options.Ban.isEmpty() && !IsBusinessNoValid(options.Ban))
        throw Exception(u"營利事業統一編號不正確: "_s + options.Ban);
    const std::string ban =
        options.Ban.isEmpty() ? GenBusinessNo(options.Seed).toStdString() : options.Ban.toStdString();
    const quint64 maxShares = MaxShares(options.InvestorLines);

    quint64 capital = 0;
    for (qint64 i = 0; i < options.InvestorLines; ++i) {
        TRng rng(Mix(options.Seed, quint64(i)));
        capital += DrawAmounts(rng, maxShares).Total;
    }

    // The file is opened, and an existing one emptied, only after the options have passed and the
    // capital is known.
    TOutput out(path);
    AppendHeader(out.Buffer(), ban, capital);
    for (qint64 i = 0; i < options.InvestorLines; ++i) {
        AppendInvestor(out.Buffer(), ban, i, options.Seed, maxShares);
        out.FlushIfFull();
    }
    out.Close();
    return QString::fromStdString(ban);
}
