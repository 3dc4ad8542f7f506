#include "MediaFormat.h"
#include "Progress.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "LongText.h"
#include "TextCompat.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------
// Reading the definitions. Every access names the key it wanted, so that a faulty resource
// says where it is faulty.

[[noreturn]] void ThrowDefinitionError(const QString &what, const std::string &path)
{
    throw Exception(u"媒體檔格式定義有誤："_s + what + u"（位置："_s + QString::fromStdString(path) +
                    u"）"_s);
}

[[noreturn]] void ThrowMissingKey(std::string_view key, const std::string &path)
{
    ThrowDefinitionError(u"找不到鍵值 \""_s + QString::fromUtf8(key.data(), qsizetype(key.size())) + u"\""_s,
                         path);
}

[[noreturn]] void ThrowWrongType(const std::string &path, const QString &expected, const Json &value)
{
    const std::string key = path.substr(path.rfind('/') + 1);
    ThrowDefinitionError(u"鍵值 \""_s + QString::fromStdString(key) + u"\" 應為"_s + expected + u"，實為 "_s +
                             QString::fromUtf8(value.type_name()),
                         path);
}

std::string Child(const std::string &path, std::string_view key)
{
    std::string out = path;
    if (!out.empty())
        out += '/';
    out += key;
    return out;
}

const Json &RequireObject(const Json &value, const std::string &path)
{
    if (!value.is_object())
        ThrowWrongType(path.empty() ? std::string("(root)") : path, u"物件"_s, value);
    return value;
}

// The member named exactly key, or nullptr; obj must be an object.
const Json *FindMember(const Json &obj, std::string_view key)
{
    for (const auto &member : obj.get_ref<const Json::object_t &>()) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

const Json &Member(const Json &obj, std::string_view key, const std::string &path)
{
    const Json *found = FindMember(RequireObject(obj, path), key);
    if (!found)
        ThrowMissingKey(key, Child(path, key));
    return *found;
}

bool RequireBool(const Json &value, const std::string &path)
{
    if (!value.is_boolean())
        ThrowWrongType(path, u"布林值"_s, value);
    return value.get<bool>();
}

// A field length: a whole number of characters in the range of an Integer. Anything else
// (1e20, -1, 3.5) is a fault of the definitions; converting it would be undefined.
qint64 RequireLength(const Json &value, const std::string &path)
{
    if (!value.is_number())
        ThrowWrongType(path, u"數值"_s, value);
    constexpr qint64 kMaxLength = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= std::uint64_t(kMaxLength))
            return qint64(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v >= 0 && v <= kMaxLength)
            return v;
    } else {
        const double v = value.get<double>();
        if (v >= 0 && v <= double(kMaxLength) && std::trunc(v) == v)
            return qint64(v);
    }
    const std::string key = path.substr(path.rfind('/') + 1);
    ThrowDefinitionError(u"鍵值 \""_s + QString::fromStdString(key) + u"\" 應為0到"_s +
                             QString::number(kMaxLength) + u"的整數，實為 "_s +
                             QString::fromStdString(value.dump()),
                         path);
}

QString RequireString(const Json &value, const std::string &path)
{
    if (!value.is_string())
        ThrowWrongType(path, u"字串"_s, value);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QString OptionalString(const Json &field, std::string_view key, const std::string &path)
{
    const Json *value = FindMember(field, key);
    return value ? RequireString(*value, Child(path, key)) : QString();
}

QStringList OptionalStringArray(const Json &field, std::string_view key, const std::string &path)
{
    const Json *value = FindMember(field, key);
    if (!value)
        return {};
    const std::string where = Child(path, key);
    if (!value->is_array())
        ThrowWrongType(where, u"字串陣列"_s, *value);
    QStringList out;
    for (const Json &item : *value)
        out.append(RequireString(item, where));
    return out;
}

// ---------------------------------------------------------------------------------------
// The text of the file: strict UTF-8, split into lines and values in place.

// Raises the strict decoder's error when the bytes are not UTF-8. Decodes in pieces cut just
// before a byte that starts a character, so that no valid sequence is cut.
void RequireUtf8(const char *begin, const char *end)
{
    constexpr qsizetype kPiece = qsizetype(1) << 16;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::vector<QChar> buffer(size_t(decoder.requiredSpace(kPiece + 4)));
    for (const char *p = begin; p < end;) {
        const char *q = end - p > kPiece ? p + kPiece : end;
        for (int back = 0; q < end && back < 3 && (uchar(*q) & 0xC0) == 0x80; ++back)
            --q;
        decoder.appendToBuffer(buffer.data(), QByteArrayView(p, q - p));
        if (decoder.hasError()) {
            plat::decodeUtf8Strict(QByteArray(p, q - p)); // raises the decoder's error
            plat::decodeUtf8Strict(QByteArray("\xFF"));   // the same error, should the piece alone pass
        }
        p = q;
    }
}

// UTF-16 code units per byte of valid UTF-8; 0xFF marks the bytes that end a plain value.
constexpr uchar kStop = 0xFF;
constexpr std::array<uchar, 256> kUnits = [] {
    std::array<uchar, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b & 0xC0) == 0x80 ? 0 : (b >= 0xF0 ? 2 : 1);
    for (int b : {int('|'), int('\r'), int('\n'), 0})
        t[size_t(b)] = kStop;
    return t;
}();

qsizetype UnitsOf(uchar byte)
{
    return kUnits[byte] == kStop ? 1 : kUnits[byte];
}

// One value of a line, in the file's bytes.
struct TValueSpan
{
    const char *Begin; // after an opening double quote
    const char *End;
    qsizetype Units; // UTF-16 length of the value as read
    bool Quoted;     // read between double quotes: a doubled one stands for one
};

// A line keeps this many of its values at most and only counts the others: a line with more
// values than its definition has fields is a value-count finding whatever they hold, and a
// line of a million "|" must not take a million spans.
constexpr size_t kKeptValues = 4096;

// The values of one line: all of them counted, the first Limit of them kept.
struct TLineValues
{
    std::vector<TValueSpan> Kept;
    qsizetype Count = 0;
    size_t Limit = kKeptValues;

    void Add(const TValueSpan &v)
    {
        if (Kept.size() < Limit)
            Kept.push_back(v);
        ++Count;
    }
    void Clear()
    {
        Kept.clear();
        Count = 0;
    }
};

bool AtLineEnd(const char *p, const char *end)
{
    return p == end || *p == '\r' || *p == '\n';
}

const char *ReadPlain(const char *p, const char *end, TLineValues &values)
{
    const char *q = p;
    qsizetype units = 0;
    for (;;) {
        const uchar u = kUnits[uchar(*q)];
        if (u != kStop) {
            units += u;
        } else if (*q == '\0' && q != end) {
            units += 1; // a NUL inside the line is an ordinary character
        } else {
            break;
        }
        ++q;
    }
    values.Add({p, q, units, false});
    return q;
}

// From an opening double quote to its closing one (or to the end of the line).
const char *ReadQuoted(const char *p, const char *end, TLineValues &values)
{
    const char *q = p + 1;
    qsizetype units = 0;
    while (!AtLineEnd(q, end)) {
        if (*q != '"') {
            units += UnitsOf(uchar(*q));
            ++q;
        } else if (q + 1 < end && q[1] == '"') {
            units += 1;
            q += 2;
        } else {
            values.Add({p + 1, q, units, true});
            return q + 1;
        }
    }
    values.Add({p + 1, q, units, true});
    return q;
}

// Splits the line at p at every "|" into values; an empty line has none, a "|" at the end
// adds an empty last value, and text right after a closing quote starts a value of its own.
// Returns the end of the line's text (its line break or the end of the file).
const char *SplitLine(const char *p, const char *end, TLineValues &values)
{
    values.Clear();
    while (!AtLineEnd(p, end)) {
        p = (*p == '"') ? ReadQuoted(p, end, values) : ReadPlain(p, end, values);
        if (p != end && *p == '|') {
            ++p;
            if (AtLineEnd(p, end))
                values.Add({p, p, 0, false});
        }
    }
    return p;
}

const char *SkipLineBreak(const char *p, const char *end)
{
    if (p == end)
        return p;
    if (*p == '\r' && p + 1 < end && p[1] == '\n')
        return p + 2;
    return p + 1;
}

QString ValueText(const TValueSpan &v)
{
    QString text = plat::decodeUtf8(QByteArrayView(v.Begin, v.End - v.Begin));
    if (v.Quoted)
        text.replace(u"\"\""_s, u"\""_s);
    return text;
}

// The bytes of a value as read; scratch holds them when doubled quotes had to be undone.
std::string_view ValueBytes(const TValueSpan &v, std::string &scratch)
{
    const std::string_view raw(v.Begin, size_t(v.End - v.Begin));
    if (!v.Quoted || raw.find('"') == std::string_view::npos)
        return raw;
    scratch.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        scratch += raw[i];
        if (raw[i] == '"')
            ++i;
    }
    return scratch;
}

// ---------------------------------------------------------------------------------------
// Constraint keywords.

bool AllChars(const QString &value, bool (*test)(char16_t))
{
    for (QChar c : value) {
        if (!test(c.unicode()))
            return false;
    }
    return true;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IntRangeHolds(const QString &value, const QString &definition)
{
    if (!AllChars(value, IsDigit))
        return false;
    const qsizetype cut = definition.indexOf(u".."_s);
    const QString lo = cut < 0 ? definition : definition.left(cut);
    const QString hi = cut < 0 ? QString() : definition.mid(cut + 2);
    const qint64 v = plat::strToInt64Def(value, 0);
    return plat::strToInt64Def(lo, 0) <= v && v <= plat::strToInt64Def(hi, 0);
}

enum class TFloatPart
{
    All,
    Int,
    Dec
};

bool FloatHolds(const QString &value, const QString &definition, TFloatPart part)
{
    QString v = plat::trim(value);
    if (v.size() >= 2 && v.at(0) == u'-')
        v.remove(0, 1);
    if (v.count(u'.') > 1 || !AllChars(v, [](char16_t c) { return IsDigit(c) || c == u'.'; }))
        return false;
    const qsizetype defDot = definition.indexOf(u'.');
    if (defDot < 1)
        return false;
    const qint64 maxInt = plat::strToInt64Def(definition.left(defDot), 0);
    const qint64 maxDec = plat::strToInt64Def(definition.mid(defDot + 1), 0);
    const qsizetype dot = v.indexOf(u'.');
    const qsizetype intLen = dot < 0 ? v.size() : dot;
    const qsizetype decLen = dot < 0 ? 0 : v.size() - dot - 1;
    if (intLen == 0 && decLen == 0)
        return true;
    const bool intOk = intLen > 0 && intLen <= maxInt;
    const bool decOk = decLen <= maxDec;
    switch (part) {
    case TFloatPart::All:
        return intOk && decOk;
    case TFloatPart::Int:
        return intOk;
    case TFloatPart::Dec:
        return decOk;
    }
    return false;
}

// The finding of a failed keyword; empty for keywords that report nothing.
QString ConstraintMessage(qint64 n, qsizetype f, const QString &v, const QString &keyword,
                          const QString &definition)
{
    const QString head =
        u"         媒體檔第"_s + QString::number(n) + u"行的第"_s + QString::number(f) + u"欄位定義應"_s;
    const QString quoted = u"【"_s + v + u"】"_s;
    const qsizetype dot = definition.indexOf(u'.');
    if (keyword == u"ASCII")
        return head + u"不得有全形字，"_s + quoted + u"當中包含全形字元"_s;
    if (keyword == u"NONASCII")
        return head + u"全為中文或全形字，"_s + quoted + u"當中包含半形字元"_s;
    if (keyword == u"NUMBER")
        return head + u"為數字，"_s + quoted + u"當中包含非數字之字元"_s;
    if (keyword == u"INTRANGE")
        return head + u"為數字，並介於"_s + QString(definition).replace(u".."_s, u"到"_s) + u"之間，"_s +
               quoted + u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATALLLENGTH")
        return head + u"為數字，其整數長度應小於或等於"_s +
               QString(definition).replace(u"."_s, u"，而小數的長度應小於或等於"_s) + u"，"_s + quoted +
               u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATINTLENGTH")
        return head + u"為數字，其整數長度應小於或等於"_s + (dot < 0 ? definition : definition.left(dot)) +
               u"，"_s + quoted + u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATDECLENGTH")
        return head + u"為數字，其小數長度應小於或等於"_s + (dot < 0 ? QString() : definition.mid(dot + 1)) +
               u"，"_s + quoted + u"並未在定義範圍之內"_s;
    return {};
}

// ---------------------------------------------------------------------------------------
// The check of one file.

struct TFieldRule
{
    bool Resolved = false;
    qint64 Length = 0;
    QString Definition; // range, else decdefinition
    QStringList Constraints;
};

struct TSubTable
{
    const Json *Node = nullptr;
    std::string Path;
    const Json *Definitions = nullptr; // resolved on first use
    std::vector<TFieldRule> Fields;
};

struct TTable
{
    std::string Name;
    std::string Path;
    const Json *Node = nullptr;
    bool Resolved = false;
    bool WithSerialNo = false;
    const Json *SubTables = nullptr;
    const Json *SerialNoSub = nullptr; // resolved on first use
};

// The lines of one list of the report, kept as UTF-8 however many there are.
class TReportLines
{
public:
    void append(QStringView line) { FLines->append(line); }
    bool isEmpty() const { return FLines->isEmpty(); }
    std::shared_ptr<const TPieceText> Lines() const { return FLines; }

private:
    std::shared_ptr<TTextLineList> FLines = std::make_shared<TTextLineList>();
};

std::shared_ptr<const TPieceText> OneLine(const QString &line)
{
    auto lines = std::make_shared<TTextLineList>();
    lines->append(line);
    return lines;
}

enum class TTableMode
{
    PickByValue3,
    Fixed,
    FromValues
};

class TFormatCheck
{
public:
    TFormatCheck(const Json &root, bool doFieldChecks, const QString &tableCode)
        : FRoot(root), FDoFieldChecks(doFieldChecks), FCode(tableCode.toStdString())
    {
        if (tableCode == u"X00" || tableCode == u"C00")
            FMode = TTableMode::PickByValue3;
        else
            FMode = tableCode.isEmpty() ? TTableMode::FromValues : TTableMode::Fixed;
    }

    // text must be followed by a NUL byte (as a QByteArray's data is).
    void Run(const char *begin, const char *end);
    void AddStructure(QString line)
    {
        FStructure.append(std::move(line));
        FClean = false;
        FSplitClean = false;
    }
    int Report(const TFormatMessageEvent &callback);

private:
    void CheckLine();
    void FindTableAndSerial();
    TTable *LookUpTable(std::string_view name);
    TSubTable *LookUpSubTable(TTable &table, std::string_view serial);
    const TFieldRule &FieldRule(TSubTable &sub, qsizetype f);
    void CheckFields(TSubTable &sub);
    // "第n行, 表號: t, 流水號: s" of the current line.
    QString Where() const;

    const Json &FRoot;
    const bool FDoFieldChecks;
    const std::string FCode;
    TTableMode FMode = TTableMode::Fixed;
    const Json *FTables = nullptr;
    std::vector<std::unique_ptr<TTable>> FTableCache;
    std::unordered_map<const Json *, std::unique_ptr<TSubTable>> FSubTableCache;

    // The current line.
    qint64 FLineNo = 0;
    const char *FLineBegin = nullptr;
    const char *FEnd = nullptr;
    TLineValues FValues;
    std::string_view FTableName, FSerial;
    size_t FSerialIndex = 1; // of the value that holds the serial
    std::string FTableScratch, FSerialScratch, FValueScratch;

    TReportLines FStructure;
    TReportLines FConstraints;
    bool FClean = true;
    bool FSplitClean = true;
    bool FLengthsClean = true;
};

void TFormatCheck::Run(const char *begin, const char *end)
{
    if (std::string_view(begin, size_t(end - begin)).starts_with(kUtf8Bom))
        begin += kUtf8Bom.size();
    RequireUtf8(begin, end);
    FTables = &RequireObject(Member(FRoot, "tableDefinitions", {}), "tableDefinitions");
    FEnd = end;
    for (const char *p = begin; p < end;) {
        FLineBegin = p;
        FValues.Limit = kKeptValues;
        p = SkipLineBreak(SplitLine(p, end, FValues), end);
        ++FLineNo;
        CheckLine();
        plat::pumpEvents();
    }
}

QString TFormatCheck::Where() const
{
    return u"第"_s + QString::number(FLineNo) + u"行, 表號: "_s +
           plat::decodeUtf8(QByteArrayView(FTableName.data(), qsizetype(FTableName.size()))) +
           u", 流水號: "_s + ValueText(FValues.Kept[FSerialIndex]);
}

TTable *TFormatCheck::LookUpTable(std::string_view name)
{
    for (const auto &cached : FTableCache) {
        if (cached->Name == name)
            return cached.get();
    }
    const Json *node = FindMember(*FTables, name);
    if (!node)
        return nullptr;
    if (FTableCache.size() >= 64)
        FTableCache.erase(FTableCache.begin());
    auto table = std::make_unique<TTable>();
    table->Name = std::string(name);
    table->Path = "tableDefinitions/" + table->Name;
    table->Node = node;
    FTableCache.push_back(std::move(table));
    return FTableCache.back().get();
}

TSubTable *TFormatCheck::LookUpSubTable(TTable &table, std::string_view serial)
{
    if (!table.Resolved) {
        const std::string &path = table.Path;
        table.WithSerialNo =
            RequireBool(Member(*table.Node, "subTableWithSerialNo", path), path + "/subTableWithSerialNo");
        table.SubTables = &RequireObject(Member(*table.Node, "subTables", path), path + "/subTables");
        table.Resolved = true;
    }
    const Json *node = FindMember(*table.SubTables, serial);
    const bool own = node != nullptr;
    if (!own && table.WithSerialNo) {
        if (!table.SerialNoSub)
            table.SerialNoSub = &Member(*table.SubTables, "serialNo", table.Path + "/subTables");
        node = table.SerialNoSub;
    }
    if (!node)
        return nullptr;
    std::unique_ptr<TSubTable> &sub = FSubTableCache[node];
    if (!sub) {
        sub = std::make_unique<TSubTable>();
        sub->Node = node;
        sub->Path = table.Path + "/subTables/" + (own ? std::string(serial) : std::string("serialNo"));
    }
    if (!sub->Definitions) {
        sub->Definitions =
            &RequireObject(Member(*node, "definitions", sub->Path), sub->Path + "/definitions");
        sub->Fields.resize(sub->Definitions->size());
    }
    return sub.get();
}

const TFieldRule &TFormatCheck::FieldRule(TSubTable &sub, qsizetype f)
{
    TFieldRule &rule = sub.Fields[size_t(f - 1)];
    if (rule.Resolved)
        return rule;
    const std::string defsPath = sub.Path + "/definitions";
    const std::string key = std::to_string(f);
    const std::string path = defsPath + "/" + key;
    const Json &field = RequireObject(Member(*sub.Definitions, key, defsPath), path);
    rule.Length = RequireLength(Member(field, "length", path), path + "/length");
    rule.Definition = FindMember(field, "range") ? OptionalString(field, "range", path)
                                                 : OptionalString(field, "decdefinition", path);
    rule.Constraints = OptionalStringArray(field, "constraint", path);
    rule.Resolved = true;
    return rule;
}

void TFormatCheck::FindTableAndSerial()
{
    const std::vector<TValueSpan> &values = FValues.Kept;
    if (FMode == TTableMode::FromValues) {
        FTableName = ValueBytes(values[1], FTableScratch);
        FSerialIndex = 2;
    } else if (FMode == TTableMode::PickByValue3) {
        const std::string_view v3 = ValueBytes(values[2], FValueScratch);
        FTableScratch = FCode.substr(0, 1) + (v3 == "1" ? "01" : v3 == "2" ? "02" : "00");
        FTableName = FTableScratch;
        FSerialIndex = 1;
    } else {
        FTableName = FCode;
        FSerialIndex = 1;
    }
    FSerial = ValueBytes(values[FSerialIndex], FSerialScratch);
}

void TFormatCheck::CheckLine()
{
    if (FValues.Count < 3) {
        AddStructure(u"第"_s + QString::number(FLineNo) + u"行, 表號, 流水號無此表定義"_s);
        return;
    }
    FindTableAndSerial();
    if (FMode != TTableMode::FromValues && FValues.Kept[FSerialIndex].Units != 7)
        AddStructure(Where() + u" 流水號位數不足"_s);

    TTable *table = LookUpTable(FTableName);
    TSubTable *sub = table ? LookUpSubTable(*table, FSerial) : nullptr;
    if (!sub) {
        AddStructure(Where() + u" 無此表定義"_s);
        return;
    }
    const qsizetype count = FValues.Count;
    const qsizetype defined = qsizetype(sub->Fields.size());
    if (count != defined) {
        FStructure.append(Where() + u": 欄位個數為:"_s + QString::number(count) + u", 與定義的"_s +
                          QString::number(defined) + u"個欄位相異"_s);
        FClean = false;
        FLengthsClean = false;
        if (plat::debugOutputEnabled())
            plat::debugOutput(u"Format check: line %1 has %2 values, its definition %3 fields"_s.arg(FLineNo)
                                  .arg(count)
                                  .arg(defined));
        return;
    }
    if (!FDoFieldChecks)
        return;
    if (qsizetype(FValues.Kept.size()) < count) {
        // A definition of more fields than a line keeps: the line is cut again, keeping all.
        FValues.Limit = size_t(count);
        SplitLine(FLineBegin, FEnd, FValues);
    }
    CheckFields(*sub);
}

void TFormatCheck::CheckFields(TSubTable &sub)
{
    for (qsizetype f = 1; f <= qsizetype(FValues.Kept.size()); ++f) {
        const TValueSpan &v = FValues.Kept[size_t(f - 1)];
        const TFieldRule &rule = FieldRule(sub, f);
        if (v.Units > rule.Length) {
            FStructure.append(Where() + u"的第"_s + QString::number(f) + u"欄位長度為:"_s +
                              QString::number(v.Units) + u", 比定義的長度"_s + QString::number(rule.Length) +
                              u"長"_s);
            FLengthsClean = false;
            if (plat::debugOutputEnabled())
                plat::debugOutput(
                    u"Format check: line %1 field %2 has length %3, its definition %4"_s.arg(FLineNo)
                        .arg(f)
                        .arg(v.Units)
                        .arg(rule.Length));
        }
        if (rule.Constraints.isEmpty())
            continue;
        const QString value = ValueText(v);
        for (const QString &keyword : rule.Constraints) {
            if (CheckFieldConstraint(value, keyword, rule.Definition))
                continue;
            const QString line = ConstraintMessage(FLineNo, f, value, keyword, rule.Definition);
            if (!line.isEmpty())
                FConstraints.append(line);
            break;
        }
    }
}

int TFormatCheck::Report(const TFormatMessageEvent &callback)
{
    TFormatReport report;
    const auto show = [&] {
        if (callback)
            callback(nullptr, report);
    };
    const auto addStructure = [&] {
        report.Add(OneLine(u"錯誤代號0018 資料型態檢查不符:"_s));
        report.Add(FStructure.Lines());
    };
    const auto addConstraints = [&] {
        report.Add(OneLine(u"【00】   格式檢查錯誤"_s));
        report.Add(FConstraints.Lines());
        report.Add(OneLine(QString(70, u'_')));
    };
    if (FClean && !FDoFieldChecks)
        return 0;
    if (FClean && FLengthsClean) {
        if (FConstraints.isEmpty())
            return 0;
        addConstraints();
        show();
        return 5;
    }
    addStructure();
    if (FClean) {
        if (!FConstraints.isEmpty())
            addConstraints();
        show();
        return 2;
    }
    show();
    return FSplitClean ? 1 : 3;
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw EStreamError(u"無法讀取檔案 "_s + fileName);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        throw EStreamError(u"無法讀取檔案 "_s + fileName);
    return bytes;
}
} // namespace

void TFormatReport::Add(std::shared_ptr<const TPieceText> part)
{
    FParts.push_back(std::move(part));
}

QString TFormatReport::Text() const
{
    QString text;
    for (const auto &part : FParts)
        part->AppendText(text);
    return text;
}

void TFormatReport::AppendTo(TJoinedLines &lines) const
{
    for (const auto &part : FParts)
        lines.Append(part);
}

nlohmann::ordered_json ParseJsonDefs(const QByteArray &bytes)
{
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return Json();
    return root;
}

nlohmann::ordered_json LoadJsonDefs()
{
    QFile resource(QString::fromLatin1(JsonDefsResourcePath));
    if (!resource.open(QIODevice::ReadOnly))
        return Json();
    return ParseJsonDefs(resource.readAll());
}

int CheckMediaFileFormat(const QString &FileName, const nlohmann::ordered_json &Definitions,
                         bool DoFieldChecks, const QString &TableCode, const TFormatMessageEvent &Callback)
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return 0;
    TFormatCheck check(Definitions, DoFieldChecks, TableCode);
    if (Definitions.is_null() || Definitions.is_discarded()) {
        // Without definitions nothing can be checked; that must not pass as a clean file.
        check.AddStructure(u"媒體檔格式定義無法載入，無法檢查媒體檔格式"_s);
        return check.Report(Callback);
    }
    const QByteArray bytes = ReadWholeFile(FileName);
    try {
        check.Run(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception &e) {
        check.Report(Callback);
        throw Exception(u"媒體檔格式定義有誤："_s + QString::fromUtf8(e.what()));
    } catch (...) {
        check.Report(Callback);
        throw;
    }
    return check.Report(Callback);
}

bool CheckFieldConstraint(const QString &Value, const QString &Keyword, const QString &Definition)
{
    if (Keyword == u"ASCII")
        return AllChars(Value, [](char16_t c) { return c < 0x80; });
    if (Keyword == u"NONASCII")
        return AllChars(Value, [](char16_t c) { return c >= 0x80; });
    if (Keyword == u"NUMBER")
        return AllChars(Value, IsDigit);
    if (Keyword == u"INTEGER")
        return AllChars(Value, [](char16_t c) { return IsDigit(c) || c == u'-'; });
    if (Keyword == u"INTRANGE")
        return IntRangeHolds(Value, Definition);
    if (Keyword == u"FLOATALLLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::All);
    if (Keyword == u"FLOATINTLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::Int);
    if (Keyword == u"FLOATDECLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::Dec);
    return false;
}
