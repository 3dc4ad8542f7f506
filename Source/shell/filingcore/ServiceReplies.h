#pragma once

#include "TAXXSMessage.h"

#include <QString>
#include <QStringList>

class QDomDocument;

// The state of the last reply of the filing service (process-wide) and the readers that fill
// it from the HTTP components' replies.

// How TakeReply treats a reply: 0 keep the raw text, 1 tag reply, 2 XML reply.
extern int ReplyMode;
extern QString ReplyText;     // raw text of the last reply taken in mode 0
extern QStringList ReplyList; // name=value lines of the last ParseTagReply
// The binding of the last reply loaded by LoadXMLReply; nullptr when none is loaded or the
// last load failed.
extern IXMLTAXTypePtr ReplyXML;
// Text of the last error reply of the HTTP components; a reply is usable only while empty.
extern QString ReplyError;

// Puts every reply global back as at start (end of the run, tests).
void ClearReplyGlobals();

// Loads the reply into the reply document and binds its root TAX in ReplyXML. A reply that
// is not well-formed, holds a document type declaration or has another root clears ReplyXML
// and shows the catalogue message "TAXX0000" with the parser's message. No DTD and no
// external entity is ever read.
void LoadXMLReply(const QString &reply);
// Fills ReplyList ("code=", "msg=", "date=", then key=value per data item) from a reply with
// lower-case tags.
void ParseTagReply(const QString &reply);
// The text of the first element of tag ("code>" or "data"): what stands between "<" + tag and
// "</" + tag, after its first ">". Empty when either is missing.
QString ExtractTagText(const QString &tag, const QString &text);

// The document LoadXMLReply loads into: the communication module's, which sets it while it
// is the program's module (nullptr again when it goes); without one a document of its own.
void SetReplyDocument(QDomDocument *document);

// A reply of the HTTP components, taken as ReplyMode says (their OnDoneString).
void TakeReply(const QString &Reply);
// An error reply of the HTTP components (their OnError): kept in ReplyError unless it is an
// XML reply, which modes 1 and 2 read as a tag reply.
void TakeErrorReply(const QString &Reply);
