#pragma once

#include "CSVParser.h"
#include "Component.h"
#include "TextCompat.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TMessageItems;
class TMessagesManager;

// One catalogue entry: an ID and the lines of its text.
class TMessageItem
{
public:
    explicit TMessageItem(TMessageItems *collection) : FCollection(collection) {}

    const QString &MsgID() const { return FMsgID; }
    // Stores the ID trimmed and upper-cased; raises when another item holds it.
    void SetMsgID(const QString &value);
    const QStringList &MsgText() const { return FMsgText; }
    QStringList &MsgText() { return FMsgText; }

private:
    friend class TMessageItems;
    TMessageItems *FCollection;
    QString FMsgID;
    QStringList FMsgText;
};

// The entries in their order, with an index by the upper-case trimmed ID.
class TMessageItems
{
public:
    explicit TMessageItems(TMessagesManager *owner) : FOwner(owner) {}
    TMessageItems(const TMessageItems &) = delete;
    TMessageItems &operator=(const TMessageItems &) = delete;

    TMessagesManager *Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    TMessageItem *GetItems(int Index) const;
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Adds an item (ID trimmed, case kept) whose lines are the text split at its line breaks.
    TMessageItem *AddItem(const QString &AMsgID, const QString &AMsgText);
    TMessageItem *FindItem(const QString &AMsgID) const;
    // The item's lines joined by CR LF and trimmed; empty when there is no item.
    QString GetMsg(const QString &AMsgID) const;
    // Replaces the item's lines, or adds an item.
    void SetMsg(const QString &AMsgID, const QString &Value);

    // Rows of ID and one text line; "\n" in the text becomes a line break; a known ID gets
    // a further line. UTF-8 when no encoding is given.
    void LoadFromCSVFile(const QString &CSVFileName, TTextEncoding Encoding);
    // The same with the separator reader: the cells after the first joined by ",".
    void LoadFromNewCSVFile(const QString &CSVFileName, TTextEncoding Encoding);
    // One quoted row per text line (quotes inside doubled); the ANSI code page when no
    // encoding is given; a byte-order mark only when asked for.
    void SaveToCSVFile(const QString &CSVFileName, TTextEncoding Encoding, bool WriteBOM) const;

    void RebuildIndex();

private:
    friend class TMessageItem;
    void AddLine(TMessageItem *item, const QString &line);
    void Changed();

    TMessagesManager *FOwner;
    std::vector<std::unique_ptr<TMessageItem>> FItems;
    QHash<QString, TMessageItem *> FMsgIDIndex; // upper-case trimmed ID to its first item
    int FUpdateCount = 0;
};

// The message catalogue: message ID to multi-line text, with formatted lookups, forwarding
// to another catalogue for missing IDs and a hook on the final text.
class TMessagesManager : public TComponent
{
public:
    using TOnGetMsg =
        std::function<void(TMessagesManager *Sender, const QString &MsgID, const QString &MsgText,
                           std::initializer_list<plat::FormatArg> Args, QString &OutputMsgText)>;

    explicit TMessagesManager(TComponent *AOwner = nullptr);
    ~TMessagesManager() override;

    TMessageItems &MsgItems() { return FMsgItems; }
    const TMessageItems &MsgItems() const { return FMsgItems; }

    TMessagesManager *MsgForward() const { return FMsgForward; }
    // Raises when the chain from value leads back here, keeping the old value.
    void SetMsgForward(TMessagesManager *value);
    bool RaiseExceptionIfNotFound() const { return FRaiseExceptionIfNotFound; }
    void SetRaiseExceptionIfNotFound(bool value) { FRaiseExceptionIfNotFound = value; }
    const QStringList &Description() const { return FDescription; }
    void SetDescription(const QStringList &value) { FDescription = value; }
    void SetOnGetMsg(TOnGetMsg handler) { FOnGetMsg = std::move(handler); }

    void Clear() { FMsgItems.Clear(); }
    void LoadFromCSVFile(const QString &CSVFileName, TTextEncoding Encoding = TTextEncoding::None);
    void LoadFromNewCSVFile(const QString &CSVFileName, TTextEncoding Encoding = TTextEncoding::None);
    void SaveToCSVFile(const QString &CSVFileName, TTextEncoding Encoding = TTextEncoding::None,
                       bool WriteBOM = false) const;

    // The text of the ID (forwarded when missing here), unformatted.
    QString GetMsg(const QString &AMsgID);
    // The text used as a format pattern with the arguments (EConvertError when they do not fit).
    QString GetMsg(const QString &AMsgID, std::initializer_list<plat::FormatArg> Args);
    QString GetMsgText(const QString &AMsgID) const { return FMsgItems.GetMsg(AMsgID); }
    void SetMsgText(const QString &AMsgID, const QString &Value) { FMsgItems.SetMsg(AMsgID, Value); }
    const QStringList *GetMsgStrings(const QString &AMsgID) const;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    QString Lookup(const QString &AMsgID, bool formatted, std::initializer_list<plat::FormatArg> Args);

    TMessagesManager *FMsgForward = nullptr;
    TMessageItems FMsgItems;
    bool FRaiseExceptionIfNotFound = false;
    TOnGetMsg FOnGetMsg;
    QStringList FDescription;
};
