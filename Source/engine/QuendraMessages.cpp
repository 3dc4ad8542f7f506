/*
 * Keeps message texts in an ordered list with a hash from normalised ID to item, and answers
 * lookups from it. Loading, adding and finding normalise IDs with indexKey, so ASCII case and
 * surrounding blanks do not matter. Renaming or clearing calls Changed, which rebuilds the hash
 * unless an update is open; EndUpdate does it then. A manager tries its own items first and then
 * its forward manager, and the one that answers applies formatting and the hook.
 */
#include "QuendraMessages.h"

#include "CSVNewParser.h"
#include "Exceptions.h"
#include "SafeFile.h"

namespace {
// Upper-cases just a to z and leaves other letters as they are, so " m01a " becomes "M01A".
QString indexKey(const QString &id)
{
    QString key = plat::trim(id);
    for (QChar &c : key) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return key;
}

// Turns a backslash followed by n or N into a real CR LF, which the caller's AddItem or AddLine
// then splits: the cell A\nB ends up as the lines A and B.
QString translateLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return out;
}

QString quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}
} // namespace

// ---- TMessageItem

void TMessageItem::SetMsgID(const QString &value)
{
    const QString id = indexKey(value);
    if (FCollection) {
        TMessageItem *holder = FCollection->FindItem(id);
        // Tested before FMsgID changes, so a refused ID leaves the item as it was. Setting an
        // item's own ID again is allowed.
        if (holder && holder != this)
            throw Exception(QStringLiteral("MsgID=\"%1\"已經存在.").arg(value));
    }
    FMsgID = id;
    if (FCollection)
        FCollection->Changed();
}

// ---- TMessageItems

TMessageItem *TMessageItems::GetItems(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

void TMessageItems::Clear()
{
    FItems.clear();
    Changed();
}

void TMessageItems::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        RebuildIndex();
}

void TMessageItems::Changed()
{
    if (FUpdateCount == 0)
        RebuildIndex();
}

// With duplicate IDs the first item in list order wins, the same choice AddItem makes.
void TMessageItems::RebuildIndex()
{
    FMsgIDIndex.clear();
    FMsgIDIndex.reserve(qsizetype(FItems.size()));
    for (const auto &item : FItems) {
        const QString key = indexKey(item->FMsgID);
        if (!FMsgIDIndex.contains(key))
            FMsgIDIndex.insert(key, item.get());
    }
}

// A duplicate ID is not refused: the new item joins the list, but lookups keep returning the
// earlier one. The key is entered here directly, so the item can be found even while an update
// puts off the rebuild.
TMessageItem *TMessageItems::AddItem(const QString &AMsgID, const QString &AMsgText)
{
    auto item = std::make_unique<TMessageItem>(this);
    item->FMsgID = plat::trim(AMsgID);
    item->FMsgText = plat::splitLines(AMsgText);
    TMessageItem *raw = item.get();
    FItems.push_back(std::move(item));
    const QString key = indexKey(AMsgID);
    if (!FMsgIDIndex.contains(key))
        FMsgIDIndex.insert(key, raw);
    return raw;
}

TMessageItem *TMessageItems::FindItem(const QString &AMsgID) const
{
    return FMsgIDIndex.value(indexKey(AMsgID), nullptr);
}

QString TMessageItems::GetMsg(const QString &AMsgID) const
{
    const TMessageItem *item = FindItem(AMsgID);
    return item ? plat::trim(item->FMsgText.join(QStringLiteral("\r\n"))) : QString();
}

void TMessageItems::SetMsg(const QString &AMsgID, const QString &Value)
{
    if (TMessageItem *item = FindItem(AMsgID))
        item->FMsgText = plat::splitLines(Value);
    else
        AddItem(AMsgID, Value);
}

void TMessageItems::AddLine(TMessageItem *item, const QString &line)
{
    const QStringList lines = plat::splitLines(line);
    if (lines.isEmpty())
        item->FMsgText << QString();
    else
        item->FMsgText << lines;
}

void TMessageItems::LoadFromCSVFile(const QString &CSVFileName, TTextEncoding Encoding)
{
    TCSVParser parser;
    parser.LoadFromFile(CSVFileName, Encoding == TTextEncoding::None ? TTextEncoding::UTF8 : Encoding);
    BeginUpdate();
    for (int i = 0; i < parser.Count(); ++i) {
        const TCSVParserColumns &row = parser.GetLine(i);
        if (row.Count() < 2)
            continue;
        const QString text = translateLineBreaks(row.GetColumn(1));
        // Lines are appended also when the ID was there before the load, so loading the same
        // one-row file twice leaves two equal lines unless Clear comes first.
        if (TMessageItem *item = FindItem(row.GetColumn(0)))
            AddLine(item, text);
        else
            AddItem(row.GetColumn(0), text);
    }
    EndUpdate();
}

void TMessageItems::LoadFromNewCSVFile(const QString &CSVFileName, TTextEncoding Encoding)
{
    TCSVNewParser parser;
    parser.loadFromFile(CSVFileName, Encoding, QStringLiteral(","));
    BeginUpdate();
    for (int i = 0; i < parser.RowCount(); ++i) {
        const QStringList &cells = *parser.getRow(i);
        if (cells.size() < 2)
            continue;
        // Puts back the commas at which the reader split: the cells M1, a, b give the text "a,b".
        // No \n translation takes place here.
        const QString text = cells.mid(1).join(QLatin1Char(','));
        if (TMessageItem *item = FindItem(cells.at(0)))
            AddLine(item, text);
        else
            AddItem(cells.at(0), text);
    }
    EndUpdate();
}

// A message of two lines becomes two rows with the same ID, which loading gathers under one item
// again; an item without lines writes no row.
void TMessageItems::SaveToCSVFile(const QString &CSVFileName, TTextEncoding Encoding, bool WriteBOM) const
{
    QString text;
    for (const auto &item : FItems) {
        for (const QString &line : item->FMsgText)
            text += quoted(item->FMsgID) + QLatin1Char(',') + quoted(line) + QStringLiteral("\r\n");
    }
    QByteArray bytes = WriteBOM ? EncodingPreamble(Encoding) : QByteArray();
    bytes += EncodeText(text, Encoding);
    plat::writeFileSafely(CSVFileName, bytes);
}

// ---- TMessagesManager

TMessagesManager::TMessagesManager(TComponent *AOwner) : TComponent(AOwner), FMsgItems(this) {}

TMessagesManager::~TMessagesManager() = default;

// Starting the walk at value also catches value being this manager. Since each link is tested this
// way, chains have no loops, and this walk and the recursion in Lookup come to an end.
void TMessagesManager::SetMsgForward(TMessagesManager *value)
{
    for (TMessagesManager *m = value; m; m = m->FMsgForward) {
        if (m == this)
            throw Exception(QStringLiteral("不可指定已經在MsgForward列表內的元件."));
    }
    if (FMsgForward)
        RemoveFreeNotification(FMsgForward);
    FMsgForward = value;
    if (value)
        FreeNotification(value);
}

void TMessagesManager::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMsgForward)
        FMsgForward = nullptr;
}

void TMessagesManager::LoadFromCSVFile(const QString &CSVFileName, TTextEncoding Encoding)
{
    FMsgItems.LoadFromCSVFile(CSVFileName, Encoding);
}

void TMessagesManager::LoadFromNewCSVFile(const QString &CSVFileName, TTextEncoding Encoding)
{
    FMsgItems.LoadFromNewCSVFile(CSVFileName, Encoding);
}

void TMessagesManager::SaveToCSVFile(const QString &CSVFileName, TTextEncoding Encoding, bool WriteBOM) const
{
    FMsgItems.SaveToCSVFile(CSVFileName, Encoding, WriteBOM);
}

QString TMessagesManager::GetMsg(const QString &AMsgID)
{
    return Lookup(AMsgID, false, {});
}

QString TMessagesManager::GetMsg(const QString &AMsgID, std::initializer_list<plat::FormatArg> Args)
{
    return Lookup(AMsgID, true, Args);
}

QString TMessagesManager::Lookup(const QString &AMsgID, bool formatted,
                                 std::initializer_list<plat::FormatArg> Args)
{
    const QString id = plat::trim(AMsgID);
    QString text;
    // Tests for the item and not for its text, so an existing message with empty text is answered
    // here and not forwarded.
    if (FMsgItems.FindItem(id)) {
        text = FMsgItems.GetMsg(id);
    } else if (FMsgForward) {
        // The next manager takes over completely: its raise flag and its hook apply, not those of
        // this one.
        return FMsgForward->Lookup(AMsgID, formatted, Args);
    } else if (FRaiseExceptionIfNotFound) {
        throw Exception(QStringLiteral("訊息MsgID=\"%1\"不存在.").arg(id));
    }
    // Also reached with empty text when the ID is missing and raising is off, so the hook can
    // still supply a result.
    QString result = formatted ? plat::format(text, Args) : text;
    if (FOnGetMsg)
        FOnGetMsg(this, id, text, Args, result);
    return result;
}

// Looks in this manager's items alone, without forwarding or hook, and returns the item's own
// list, which is valid only while the item exists.
const QStringList *TMessagesManager::GetMsgStrings(const QString &AMsgID) const
{
    const TMessageItem *item = FMsgItems.FindItem(AMsgID);
    return item ? &item->MsgText() : nullptr;
}
