#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class TJoinedLines;
class TPieceText;

// The JSON record definitions of the media-filing tables and the format check of a filing
// file against them.

// The report of a format check: its lines, each followed by CR LF, kept compactly however
// many there are. Copies share the lines.
class TFormatReport
{
public:
    void Add(std::shared_ptr<const TPieceText> part);
    // The whole report as one text.
    QString Text() const;
    // Appends the report to lines that are read one at a time.
    void AppendTo(TJoinedLines &lines) const;

private:
    std::vector<std::shared_ptr<const TPieceText>> FParts;
};

// Receives the whole report of a format check; sender is always nullptr.
using TFormatMessageEvent = std::function<void(QObject *sender, const TFormatReport &report)>;

// The compiled-in definitions ZEL_DEF_114 (UTF-8 with byte-order mark).
inline constexpr char JsonDefsResourcePath[] = ":/resources/ZEL_DEF_114.json";

// Parses a definitions text (a leading byte-order mark is skipped). The result is null when
// the text does not parse as a JSON object.
nlohmann::ordered_json ParseJsonDefs(const QByteArray &bytes);
// Reads and parses the compiled-in definitions; null when the resource is missing or does
// not parse as a JSON object.
nlohmann::ordered_json LoadJsonDefs();

// Checks every line of FileName against the definitions of TableCode ("K01"; "X00" and "C00"
// pick their sub-tables by value 3; an empty code reads the table from value 2) and returns
//   0  no finding (or a missing file), 1  value-count findings only,
//   2  field-length findings (with or without constraint findings),
//   3  structure findings, also when Definitions is null (nothing to check against),
//   5  constraint findings only.
// Any finding is passed to Callback once, as one report whose lines end in CR LF; a line of
// any length gives its findings. Raises EEncodingError for a file that is not UTF-8 (before
// anything is reported), and Exception naming the key for definitions that lack a key, hold
// it in another type or give a length that is not a whole number from 0 to 2147483647 (after
// reporting what was found until then).
int CheckMediaFileFormat(const QString &FileName, const nlohmann::ordered_json &Definitions,
                         bool DoFieldChecks, const QString &TableCode, const TFormatMessageEvent &Callback);

// Whether Value satisfies the constraint keyword; Definition is the field's range ("lo..hi")
// or decimal definition ("3.2").
bool CheckFieldConstraint(const QString &Value, const QString &Keyword, const QString &Definition);
