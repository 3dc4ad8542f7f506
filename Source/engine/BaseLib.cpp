/*
 * Collects findings with a fatal flag, composes them into one report text, and offers small
 * routines that wrap, pad and cut text and delete files. Entries join the list through
 * TError::Add, which asks the catalogue behind dmAllPages about the code, applies the duplicate
 * test, wraps the message and records the ID in FIds beside FList. ComposeErrorStr and
 * AppendComposed lay out the same text from FList, sharing EntryHead. The catalogue has to be
 * loaded before entries are added, or no code counts as fatal.
 */
#include "BaseLib.h"

#include "DmPage.h"
#include "Exceptions.h"
#include "TextCompat.h"

#include <QFile>
#include <QFileInfo>

QList<QObject *> QuickRepList;

namespace {

const QChar CR(13);
const int ContinuationIndent = 13;

bool CatalogueSaysFatal(const QString &code)
{
    return dmAllPages != nullptr && dmAllPages->IsFatalErrorCode(code);
}

// Whether a cut after the first n characters of text would fall inside a double-byte
// character: the low byte of each UTF-16 unit is taken as a byte of the ANSI code page.
bool CutSplitsDoubleByte(const QString &text, qsizetype from, qsizetype n)
{
    // Walks from the start of the piece because a byte's role depends on those before it: after a
    // lead, the next unit is its trail whatever its value. A lead still pending at the end would
    // lose its trail to the next piece.
    bool leadPending = false;
    for (qsizetype i = from; i < from + n; ++i) {
        if (leadPending)
            leadPending = false;
        else
            leadPending = plat::isAnsiLeadByte(static_cast<unsigned char>(text.at(i).unicode() & 0xFF));
    }
    return leadPending;
}

} // namespace

TErrDetail::TErrDetail(const QString &text) : TFormattedText(true)
{
    if (!text.isEmpty())
        AddText(text);
}

TError::TError() = default;

TError::~TError()
{
    Clear();
}

void TError::Clear()
{
    FFatalError = false;
    while (!FList.empty())
        FList.pop_back();
    // Left filled, the set would make IDs of dropped entries count as duplicates.
    FIds.clear();
}

QString TError::GetStringId(const QString &str)
{
    // In " 《1309》 " a is 1 and b is 7, so mid(2, 4) takes "1309".
    const qsizetype a = str.indexOf(QStringLiteral(" 《")) + 1; // 1-based, 0: not found
    const qsizetype b = str.indexOf(QStringLiteral("》")) + 1;
    if (a < b)
        return str.mid(a + 1, b - a - 2);
    // Without a closing mark the trimmed text is itself the code; a closing mark ahead of the
    // opening one gives an empty code.
    if (a == 0 || b == 0)
        return plat::trim(str);
    return QString();
}

void TError::Add(const QString &ID, const QString &Msg, const QString &Dtl)
{
    Add(ID, Msg, std::make_shared<TErrDetail>(Dtl));
}

void TError::Add(const QString &ID, const QString &Msg, PErrDetail Dtl)
{
    // Comes before the duplicate test, so a repeated ID that is not listed again can still make
    // the list fatal.
    if (CatalogueSaysFatal(GetStringId(ID)))
        FFatalError = true;
    if (!FCanDuplicate && FIds.contains(ID))
        return;
    try {
        auto entry = std::make_unique<TErrMsgData>();
        entry->Err_ID = ID == QStringLiteral(" 《02##》 ") ? QStringLiteral(" 《0205》 ") : ID;
        entry->Err_Msg = WrapErrorText(Msg, 500);
        // A null detail becomes an empty one, because ComposeErrorStr calls through Err_Dtl
        // without testing it.
        entry->Err_Dtl = Dtl ? std::move(Dtl) : std::make_shared<TErrDetail>();
        FIds.insert(entry->Err_ID);
        FList.push_back(std::move(entry));
    } catch (const std::exception &) {
        // A half-built entry is dropped; the caller goes on without it.
    }
}

void TError::InportError(TError *Errors)
{
    if (Errors == nullptr)
        return;
    // By index over the entries present at the start, so that importing a list into
    // itself copies each entry once.
    const size_t n = Errors->FList.size();
    for (size_t i = 0; i < n; ++i) {
        const TErrMsgData entry = *Errors->FList[i];
        const QString code = GetStringId(entry.Err_ID);
        if (CatalogueSaysFatal(code)) {
            Add(entry.Err_ID, entry.Err_Msg, entry.Err_Dtl);
            setErrorListN(code);
        } else {
            FFatalError = true;
            setErrorListY(code);
        }
    }
}

void TError::setErrorListY(const QString &Value)
{
    FErrorListY.append(Value);
}

void TError::setErrorListN(const QString &Value)
{
    FErrorListN.append(Value);
}

// The text before an entry's detail: its ID, two blanks, its message and a CR; one blank
// before the first entry.
static QString EntryHead(const TErrMsgData &entry, bool first)
{
    return (first ? QStringLiteral(" ") : QString()) + entry.Err_ID + QLatin1String("  ") + entry.Err_Msg +
           CR;
}

QString TError::ComposeErrorStr() const
{
    QString out;
    for (const auto &entry : FList) {
        // EntryHead adds at least two blanks and a CR, so out is empty only before the first
        // entry.
        out += EntryHead(*entry, out.isEmpty());
        entry->Err_Dtl->AppendText(out);
        out += CR;
    }
    return out;
}

void TError::AppendComposed(TJoinedLines &lines) const
{
    // A flag rather than a test for emptiness, since lines may already hold other text.
    bool first = true;
    for (const auto &entry : FList) {
        lines.Append(EntryHead(*entry, first));
        first = false;
        lines.Append(entry->Err_Dtl);
        lines.Append(QString(CR));
    }
}

PErrMsgData TError::GetErrorMsg(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(plat::format(QStringLiteral("List index out of bounds (%d)"), {qint64(index)}));
    if (!FList[size_t(index)])
        throw Exception(plat::format(QStringLiteral("陣列中不存在的引數%d"), {qint64(index)}));
    // The list keeps ownership; the pointer is good until Clear or the destructor drops the entry.
    return FList[size_t(index)].get();
}

void TError::SetErrorMsg(int index, PErrMsgData ErrMagData)
{
    // Fetched before the null test, so a bad index raises even when there is nothing to assign.
    PErrMsgData entry = GetErrorMsg(index);
    if (ErrMagData == nullptr)
        return;
    entry->Err_ID = ErrMagData->Err_ID;
    entry->Err_Msg = ErrMagData->Err_Msg;
    entry->Err_Dtl = ErrMagData->Err_Dtl;
    // Rebuilt rather than patched: where duplicates are allowed, another entry may still carry the
    // replaced ID.
    FIds.clear();
    for (const auto &e : FList)
        FIds.insert(e->Err_ID);
}

QString WrapErrorText(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    QString out;
    // Room for an indent and a CR per piece. 1200 characters at width 500 reserve 1200 + 3 * 14 =
    // 1242 and use 1229, as the first piece has no indent. Shortened pieces can need more, which
    // costs only a reallocation.
    out.reserve(text.size() + (text.size() / width + 1) * (ContinuationIndent + 1));
    const QString indent(ContinuationIndent, QLatin1Char(' '));
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype rest = text.size() - pos;
        // A piece of one character is not shortened below, or it would be empty and pos would stop
        // advancing.
        qsizetype piece = qMin<qsizetype>(width, rest);
        // Only a real cut can split a character; the last piece always runs to the end.
        if (piece < rest && piece > 1 && CutSplitsDoubleByte(text, pos, piece))
            --piece;
        if (pos > 0)
            out += indent;
        out += QStringView(text).mid(pos, piece);
        out += CR;
        pos += piece;
    }
    return out;
}

QString LeftPadStr(const QString &text, int width, const QString &pad)
{
    // An empty pad has to leave here, as the loop below would never end. "7" at width 3 with pad
    // "0" gives "007"; at width 4 with pad "ab" it gives "abab7".
    if (pad.isEmpty() || text.size() >= width)
        return text;
    try {
        QString result = text;
        while (result.size() < width)
            result.prepend(pad);
        return result;
    } catch (const std::exception &) {
        return text;
    }
}

QString TextBeforeDot(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // "a.b.c" gives "a", and a text that starts with a dot gives an empty one.
    return dot < 0 ? text : text.left(dot);
}

bool DeleteFileIfExists(const QString &fileName)
{
    // exists() follows a link and is false when its target is gone, so isSymLink() lets a dangling
    // link be deleted too. A link to a directory is refused like the directory.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !(info.exists() || info.isSymLink()) || info.isDir())
        return false;
    return QFile::remove(fileName);
}
