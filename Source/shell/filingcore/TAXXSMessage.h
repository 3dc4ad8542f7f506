#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <memory>

// The binding of the filing service's reply document: root element TAX with the child
// elements Version, VersionDate, the repeated UpdateList, Code, Msg, Date and DataList (a list
// of Data elements, each with a Name attribute and a text). Each interface is implemented by
// the class of the same name with T for I; the objects are views of the document's elements,
// so changes go into the document.

class IXMLUpdateListType
{
public:
    virtual ~IXMLUpdateListType() = default;
    virtual QString Name() const = 0;
    virtual QString Version() const = 0;
    virtual QString VersionDate() const = 0;
    virtual QString DownloadPath() const = 0;
    virtual QString InstallPath() const = 0;
    virtual QString Action() const = 0;
    virtual QString CRC() const = 0;
    virtual void SetName(const QString &value) = 0;
    virtual void SetVersion(const QString &value) = 0;
    virtual void SetVersionDate(const QString &value) = 0;
    virtual void SetDownloadPath(const QString &value) = 0;
    virtual void SetInstallPath(const QString &value) = 0;
    virtual void SetAction(const QString &value) = 0;
    virtual void SetCRC(const QString &value) = 0;
};

class IXMLUpdateListTypeList
{
public:
    virtual ~IXMLUpdateListTypeList() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<IXMLUpdateListType> Items(int Index) const = 0; // nullptr outside
    virtual std::shared_ptr<IXMLUpdateListType> Add() = 0;
    virtual std::shared_ptr<IXMLUpdateListType> Insert(int Index) = 0;
};

class IXMLData
{
public:
    virtual ~IXMLData() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString &value) = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString &value) = 0;
};

class IXMLDataListType
{
public:
    virtual ~IXMLDataListType() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<IXMLData> Data(int Index) const = 0; // nullptr outside
    virtual std::shared_ptr<IXMLData> Add() = 0;
    virtual std::shared_ptr<IXMLData> Insert(int Index) = 0;
    // The first item whose Name equals key (case-sensitive); nullptr when none.
    virtual std::shared_ptr<IXMLData> FindByName(const QString &key) const = 0;
};

class IXMLTAXType
{
public:
    virtual ~IXMLTAXType() = default;
    virtual QString Name() const = 0; // the attribute
    virtual QString Version() const = 0;
    virtual QString VersionDate() const = 0;
    virtual std::shared_ptr<IXMLUpdateListTypeList> UpdateList() const = 0;
    // The status; -999 when the element is missing or its text is no integer.
    virtual int Code() const = 0;
    virtual QString Msg() const = 0;
    virtual QString Date() const = 0;
    virtual std::shared_ptr<IXMLDataListType> DataList() const = 0;
    virtual const QDomDocument &OwnerDocument() const = 0;
};

using IXMLTAXTypePtr = std::shared_ptr<IXMLTAXType>;

class TXMLUpdateListType final : public IXMLUpdateListType
{
public:
    explicit TXMLUpdateListType(QDomElement node) : FNode(std::move(node)) {}
    QString Name() const override { return Child(QStringLiteral("Name")); }
    QString Version() const override { return Child(QStringLiteral("Version")); }
    QString VersionDate() const override { return Child(QStringLiteral("VersionDate")); }
    QString DownloadPath() const override { return Child(QStringLiteral("DownloadPath")); }
    QString InstallPath() const override { return Child(QStringLiteral("InstallPath")); }
    QString Action() const override { return Child(QStringLiteral("Action")); }
    QString CRC() const override { return Child(QStringLiteral("CRC")); }
    void SetName(const QString &value) override { SetChild(QStringLiteral("Name"), value); }
    void SetVersion(const QString &value) override { SetChild(QStringLiteral("Version"), value); }
    void SetVersionDate(const QString &value) override { SetChild(QStringLiteral("VersionDate"), value); }
    void SetDownloadPath(const QString &value) override { SetChild(QStringLiteral("DownloadPath"), value); }
    void SetInstallPath(const QString &value) override { SetChild(QStringLiteral("InstallPath"), value); }
    void SetAction(const QString &value) override { SetChild(QStringLiteral("Action"), value); }
    void SetCRC(const QString &value) override { SetChild(QStringLiteral("CRC"), value); }

private:
    QString Child(const QString &tag) const;
    void SetChild(const QString &tag, const QString &value);
    QDomElement FNode;
};

class TXMLUpdateListTypeList final : public IXMLUpdateListTypeList
{
public:
    explicit TXMLUpdateListTypeList(QDomElement parent) : FParent(std::move(parent)) {}
    int Count() const override;
    std::shared_ptr<IXMLUpdateListType> Items(int Index) const override;
    std::shared_ptr<IXMLUpdateListType> Add() override;
    std::shared_ptr<IXMLUpdateListType> Insert(int Index) override;

private:
    QDomElement FParent; // the TAX element
};

class TXMLData final : public IXMLData
{
public:
    explicit TXMLData(QDomElement node) : FNode(std::move(node)) {}
    QString Name() const override { return FNode.attribute(QStringLiteral("Name")); }
    void SetName(const QString &value) override { FNode.setAttribute(QStringLiteral("Name"), value); }
    QString Text() const override { return FNode.text(); }
    void SetText(const QString &value) override;

private:
    QDomElement FNode;
};

class TXMLDataListType final : public IXMLDataListType
{
public:
    // root is the TAX element; the DataList element is made on the first Add or Insert.
    explicit TXMLDataListType(QDomElement root) : FRoot(std::move(root)) {}
    int Count() const override;
    std::shared_ptr<IXMLData> Data(int Index) const override;
    std::shared_ptr<IXMLData> Add() override;
    std::shared_ptr<IXMLData> Insert(int Index) override;
    std::shared_ptr<IXMLData> FindByName(const QString &key) const override;

private:
    QDomElement List() const;
    QDomElement FRoot;
};

class TXMLTAXType final : public IXMLTAXType
{
public:
    TXMLTAXType(QDomDocument document, QDomElement root);
    QString Name() const override { return FRoot.attribute(QStringLiteral("Name")); }
    QString Version() const override { return Child(QStringLiteral("Version")); }
    QString VersionDate() const override { return Child(QStringLiteral("VersionDate")); }
    std::shared_ptr<IXMLUpdateListTypeList> UpdateList() const override { return FUpdateList; }
    int Code() const override;
    QString Msg() const override { return Child(QStringLiteral("Msg")); }
    QString Date() const override { return Child(QStringLiteral("Date")); }
    std::shared_ptr<IXMLDataListType> DataList() const override;
    const QDomDocument &OwnerDocument() const override { return FDocument; }

private:
    QString Child(const QString &tag) const;
    QDomDocument FDocument; // keeps the document alive while the binding lives
    QDomElement FRoot;
    std::shared_ptr<IXMLUpdateListTypeList> FUpdateList;
};

// Binds the root element TAX of the document; raises Exception when the document has no
// root or the root has another name.
IXMLTAXTypePtr GetTAX(const QDomDocument &Doc);

// Parses a reply into doc without ever reading a document type declaration: a reply that
// holds one, or that is not well-formed, is refused. False with the parser's message.
bool ParseReplyDocument(const QString &text, QDomDocument &doc, QString &errorMessage);
