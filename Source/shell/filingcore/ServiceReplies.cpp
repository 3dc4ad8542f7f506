#include "ServiceReplies.h"

#include "Exceptions.h"
#include "TAXFunSys.h"
#include "TAXVar.h"

#include <QDomDocument>

using namespace Qt::StringLiterals;

int ReplyMode = 0;
QString ReplyText;
QStringList ReplyList;
IXMLTAXTypePtr ReplyXML;
QString ReplyError;

namespace {

constexpr int kTraceLevel = 1;

QDomDocument *g_replyDocument = nullptr;

// The reply document when no communication module exists (tools, tests of the parsers).
QDomDocument &ReplyDocument()
{
    static QDomDocument spare;
    return g_replyDocument ? *g_replyDocument : spare;
}

} // namespace

void SetReplyDocument(QDomDocument *document)
{
    g_replyDocument = document;
}

void ClearReplyGlobals()
{
    ReplyMode = 0;
    ReplyText.clear();
    ReplyList.clear();
    ReplyXML.reset();
    ReplyError.clear();
}

void LoadXMLReply(const QString &reply)
{
    if (DebugFlag)
        DebugTrace(u"isResult := "_s + reply, kTraceLevel);
    QDomDocument &doc = ReplyDocument();
    QString message;
    try {
        doc.clear();
        if (!ParseReplyDocument(reply, doc, message))
            throw Exception(message);
        ReplyXML = GetTAX(doc);
        return;
    } catch (const Exception &e) {
        message = e.message();
    }
    ReplyXML.reset();
    doc.clear();
    ShowMsgById(u"TAXX0000"_s, {message}, plat::Ok, plat::MsgIcon::Error);
}

namespace {
QStringView TagTextIn(const QString &tag, QStringView text)
{
    const qsizetype p1 = text.indexOf(QString(u'<' + tag));
    const qsizetype p2 = text.indexOf(QString(u"</"_s + tag));
    if (p1 < 0 || p2 < 0)
        return {};
    const qsizetype from = p1 + tag.size();
    if (p2 < from)
        return {};
    const QStringView piece = text.mid(from, p2 - from);
    return piece.mid(piece.indexOf(u'>') + 1);
}
} // namespace

QString ExtractTagText(const QString &tag, const QString &text)
{
    return TagTextIn(tag, text).toString();
}

void ParseTagReply(const QString &reply)
{
    ReplyList = QStringList();
    ReplyList << u"code="_s + ExtractTagText(u"code>"_s, reply);
    ReplyList << u"msg="_s + ExtractTagText(u"msg>"_s, reply);
    ReplyList << u"date="_s + ExtractTagText(u"date>"_s, reply);
    const QString closing = u"</data>"_s;
    const QString list = ExtractTagText(u"datalist>"_s, reply);
    // A view that moves on: a copy of the rest per item made long lists quadratic.
    QStringView rest(list);
    while (rest.contains(closing)) {
        const qsizetype name = rest.indexOf(u"name="_s);
        const qsizetype gt = rest.indexOf(u'>');
        if (name < 0 || gt < name + 7)
            break;
        const QStringView key = rest.mid(name + 6, gt - name - 7);
        ReplyList << key.toString() + u'=' + TagTextIn(u"data"_s, rest).toString();
        // The next item starts right after the closing tag, whatever separates the items.
        rest = rest.mid(rest.indexOf(closing) + closing.size());
    }
    if (DebugFlag)
        DebugTrace(u"isResult    := "_s + reply + u"\r\n"_s + u"vslResponse := "_s +
                       ReplyList.join(u"\r\n"_s),
                   kTraceLevel);
}

void TakeReply(const QString &Reply)
{
    if (DebugFlag)
        DebugTrace(u"HTTPGetResult.Result := "_s + Reply, kTraceLevel);
    ReplyText.clear();
    switch (ReplyMode) {
    case 0:
        ReplyText = Reply;
        break;
    case 1:
        ParseTagReply(Reply);
        break;
    case 2:
        LoadXMLReply(Reply);
        break;
    default:
        break;
    }
}

void TakeErrorReply(const QString &Reply)
{
    if (DebugFlag)
        DebugTrace(u"HTTPGetError.Result := "_s + Reply, kTraceLevel);
    ReplyError.clear();
    if (Reply.mid(2, 3) != u"xml"_s)
        ReplyError = Reply;
    else if (ReplyMode == 1 || ReplyMode == 2)
        ParseTagReply(Reply);
}
