#pragma once

#include "LongText.h"
#include "TAXVar.h" // MakeTempFileName: one routine under both names, with NewTempFileName

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The error list of one verification, and a few small text and file routines.

// The detail text of an entry, free text with CR LF line breaks, kept as its pieces: plain
// texts and lines formatted from a pattern when they are composed. Its lines are counted as
// they follow the CR that ends the entry's message.
class TErrDetail final : public TFormattedText
{
public:
    TErrDetail() : TFormattedText(true) {}
    explicit TErrDetail(const QString &text);
};
using PErrDetail = std::shared_ptr<const TErrDetail>;

// One entry of the error list.
struct TErrMsgData
{
    QString Err_ID;     // display form of the message ID: " 《1309》 "
    QString Err_Msg;    // the message, already wrapped
    PErrDetail Err_Dtl; // the detail text; shared by the lists an entry is imported into
};
using PErrMsgData = TErrMsgData *;

// Ordered findings (message ID, wrapped message, detail) with the fatal flag that the error
// catalogue gives their codes. The list owns its entries.
class TError final
{
public:
    TError();
    ~TError();
    TError(const TError &) = delete;
    TError &operator=(const TError &) = delete;

    // Drops every entry and resets FatalError; ErrorListY and ErrorListN keep their texts.
    void Clear();
    void Add(const QString &ID, const QString &Msg, const QString &Dtl);
    void Add(const QString &ID, const QString &Msg, PErrDetail Dtl);
    // Copies the entries of another list whose codes the catalogue marks fatal.
    void InportError(TError *Errors);
    // The list itself, not a copy.
    TError *ExportError() { return this; }

    // The code part of a message ID: " 《1309》 " gives "1309", "1309" gives "1309".
    static QString GetStringId(const QString &str);

    void setErrorListY(const QString &Value);
    void setErrorListN(const QString &Value);

    bool CanDuplicate() const { return FCanDuplicate; }
    void setCanDuplicate(bool value) { FCanDuplicate = value; }
    int Count() const { return int(FList.size()); }
    // Every entry as ID, two blanks, message, CR, detail, CR; one blank before the first.
    QString ComposeErrorStr() const;
    // The same text for reading line by line, without composing it.
    void AppendComposed(TJoinedLines &lines) const;
    bool FatalError() const { return FFatalError; }
    const QStringList &ErrorListY() const { return FErrorListY; }
    const QStringList &ErrorListN() const { return FErrorListN; }

private:
    PErrMsgData GetErrorMsg(int index) const;
    void SetErrorMsg(int index, PErrMsgData ErrMagData);

    std::vector<std::unique_ptr<TErrMsgData>> FList;
    bool FCanDuplicate = true;
    bool FFatalError = false;
    QStringList FErrorListY;
    QStringList FErrorListN;
    QSet<QString> FIds; // the Err_ID of every entry, for the duplicate test
};

// Cuts text into pieces of width characters (one fewer where the cut would split a
// double-byte character of the ANSI code page): the first piece followed by CR, every
// further piece preceded by 13 blanks and followed by CR. Width 0, or a text of at most
// width characters, leaves the text unchanged.
QString WrapErrorText(const QString &text, int width);

// Puts pad in front of text until it has at least width characters (a longer pad can
// overshoot; nothing is cut). An empty pad leaves the text unchanged.
QString LeftPadStr(const QString &text, int width, const QString &pad);

// The characters before the first "."; the whole text when it has none.
QString TextBeforeDot(const QString &text);

// Deletes the file when it exists; true only when it existed and was deleted.
bool DeleteFileIfExists(const QString &fileName);

// Reports that the print window empties before printing; nothing adds to it. Not owned.
extern QList<QObject *> QuickRepList;
