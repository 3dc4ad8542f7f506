/*
 * Turns a reply text into a DOM tree and lays typed views over its elements. ParseReplyDocument
 * runs first and fills the document; GetTAX then checks the root and wraps it, and the update and
 * data lists are reached from that object. The views hold QDomElement handles, which share the
 * node beneath them, so two views of one element see each other's changes. Counts and lookups are
 * not cached but walk the siblings on each call. An index counts elements of one tag name, so
 * siblings with other names do not shift it.
 */
#include "TAXXSMessage.h"

#include "Exceptions.h"
#include "TextCompat.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

const QString kUpdateList = u"UpdateList"_s;
const QString kDataList = u"DataList"_s;
const QString kData = u"Data"_s;

// Gives a null element for a negative index and for one past the end. With two matches and index
// 2, the loop steps from the first to the second and then to null.
QDomElement NthChild(const QDomElement &parent, const QString &tag, int index)
{
    if (index < 0)
        return {};
    QDomElement e = parent.firstChildElement(tag);
    for (int i = 0; i < index && !e.isNull(); ++i)
        e = e.nextSiblingElement(tag);
    return e;
}

// A null parent has no first child and so counts as 0; Count of a data list relies on this while
// there is no DataList element.
int CountChildren(const QDomElement &parent, const QString &tag)
{
    int n = 0;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        ++n;
    return n;
}

// A new element of that tag at index among its namesakes (at the end when index is past them).
QDomElement InsertChild(QDomElement &parent, const QString &tag, int index)
{
    QDomElement fresh = parent.ownerDocument().createElement(tag);
    const QDomElement before = NthChild(parent, tag, index);
    // A negative index also ends up here, because NthChild answers it with null, so the new
    // element goes to the end as well.
    if (before.isNull()) {
        // Placing it after the last namesake keeps the run together; a plain append would put a
        // new UpdateList behind the elements that follow the run, such as DataList.
        const int count = CountChildren(parent, tag);
        if (count > 0)
            parent.insertAfter(fresh, NthChild(parent, tag, count - 1));
        else
            parent.appendChild(fresh);
    } else {
        parent.insertBefore(fresh, before);
    }
    return fresh;
}

void SetElementText(QDomElement &e, const QString &value)
{
    // All children go, not just the first text node, because text() joins every text below the
    // element and old pieces would show up in the new value.
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    e.appendChild(e.ownerDocument().createTextNode(value));
}

QString PositionedMessage(const QString &message, qint64 line, qint64 column)
{
    return message + u" ("_s + QString::number(line) + u':' + QString::number(column) + u')';
}

} // namespace

// ---- UpdateList

QString TXMLUpdateListType::Child(const QString &tag) const
{
    // A missing child reads as empty text, so the caller cannot tell it from a child that is
    // present but empty.
    return FNode.firstChildElement(tag).text();
}

void TXMLUpdateListType::SetChild(const QString &tag, const QString &value)
{
    // The first child of that name is changed; when there is none, one is added behind the other
    // children.
    QDomElement e = FNode.firstChildElement(tag);
    if (e.isNull())
        e = FNode.appendChild(FNode.ownerDocument().createElement(tag)).toElement();
    SetElementText(e, value);
}

int TXMLUpdateListTypeList::Count() const
{
    return CountChildren(FParent, kUpdateList);
}

std::shared_ptr<IXMLUpdateListType> TXMLUpdateListTypeList::Items(int Index) const
{
    const QDomElement e = NthChild(FParent, kUpdateList, Index);
    return e.isNull() ? nullptr : std::make_shared<TXMLUpdateListType>(e);
}

std::shared_ptr<IXMLUpdateListType> TXMLUpdateListTypeList::Add()
{
    return Insert(Count());
}

std::shared_ptr<IXMLUpdateListType> TXMLUpdateListTypeList::Insert(int Index)
{
    return std::make_shared<TXMLUpdateListType>(InsertChild(FParent, kUpdateList, Index));
}

// ---- DataList

void TXMLData::SetText(const QString &value)
{
    SetElementText(FNode, value);
}

QDomElement TXMLDataListType::List() const
{
    // Null when the root has no DataList yet; the read methods then see an empty list.
    return FRoot.firstChildElement(kDataList);
}

int TXMLDataListType::Count() const
{
    return CountChildren(List(), kData);
}

std::shared_ptr<IXMLData> TXMLDataListType::Data(int Index) const
{
    const QDomElement e = NthChild(List(), kData, Index);
    return e.isNull() ? nullptr : std::make_shared<TXMLData>(e);
}

std::shared_ptr<IXMLData> TXMLDataListType::Add()
{
    return Insert(Count());
}

std::shared_ptr<IXMLData> TXMLDataListType::Insert(int Index)
{
    QDomElement list = List();
    // A null element cannot take children, so the list element has to exist before InsertChild
    // runs.
    if (list.isNull())
        list = FRoot.appendChild(FRoot.ownerDocument().createElement(kDataList)).toElement();
    return std::make_shared<TXMLData>(InsertChild(list, kData, Index));
}

std::shared_ptr<IXMLData> TXMLDataListType::FindByName(const QString &key) const
{
    for (QDomElement e = List().firstChildElement(kData); !e.isNull(); e = e.nextSiblingElement(kData)) {
        if (e.attribute(u"Name"_s) == key)
            return std::make_shared<TXMLData>(e);
    }
    return nullptr;
}

// ---- TAX

TXMLTAXType::TXMLTAXType(QDomDocument document, QDomElement root)
    : FDocument(std::move(document)), FRoot(std::move(root)),
      FUpdateList(std::make_shared<TXMLUpdateListTypeList>(FRoot))
{}

QString TXMLTAXType::Child(const QString &tag) const
{
    return FRoot.firstChildElement(tag).text();
}

int TXMLTAXType::Code() const
{
    const QDomElement e = FRoot.firstChildElement(u"Code"_s);
    if (e.isNull())
        return -999;
    return plat::strToIntDef(e.text().trimmed(), -999);
}

std::shared_ptr<IXMLDataListType> TXMLTAXType::DataList() const
{
    // A new view on each call costs nothing in consistency, since the items live in the tree and
    // not in the view.
    return std::make_shared<TXMLDataListType>(FRoot);
}

IXMLTAXTypePtr GetTAX(const QDomDocument &Doc)
{
    const QDomElement root = Doc.documentElement();
    if (root.isNull())
        throw Exception(u"回覆資料沒有根元素"_s);
    if (root.tagName() != u"TAX"_s)
        throw Exception(u"回覆資料的根元素是 "_s + root.tagName() + u"，不是 TAX"_s);
    return std::make_shared<TXMLTAXType>(Doc, root);
}

bool ParseReplyDocument(const QString &text, QDomDocument &doc, QString &errorMessage)
{
    // A first pass that stops at a document type declaration: neither an internal subset
    // (entity expansion) nor an external one is ever read.
    QXmlStreamReader scan(text);
    // atEnd() is also true after an error, so the loop ends on malformed text too; hasError()
    // below tells the two endings apart.
    while (!scan.atEnd()) {
        if (scan.readNext() == QXmlStreamReader::DTD) {
            errorMessage = u"回覆資料含有文件類型宣告 (DOCTYPE)，不予讀取"_s;
            return false;
        }
    }
    if (scan.hasError()) {
        errorMessage = PositionedMessage(scan.errorString(), scan.lineNumber(), scan.columnNumber());
        return false;
    }
    // Parsed into a local document, so the caller's doc keeps its content when the parse fails.
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    // The false switches namespace processing off.
    if (!parsed.setContent(text, false, &message, &line, &column)) {
        errorMessage = PositionedMessage(message, line, column);
        return false;
    }
    doc = parsed;
    return true;
}
