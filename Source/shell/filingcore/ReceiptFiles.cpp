#include "ReceiptFiles.h"

#include "Base64.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "TextCompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Room for the business name in a file name of at most 255 bytes.
constexpr qsizetype kMaxNameBytes = 200;

} // namespace

QString ReceiptListItem(const QString &FileName)
{
    return FileName.section(QLatin1Char('.'), 0, 0);
}

QStringList ListReceiptFiles(const QString &Folder)
{
    QStringList files;
    QSet<QString> items;
    const QStringList names = QDir(Folder).entryList(QStringList{QStringLiteral("*.rpt")},
                                                     QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QString &name : names) {
        const QString item = ReceiptListItem(name);
        if (!IsBusinessNoValid(item.left(8)) || name.section(QLatin1Char('.'), -1) != QLatin1String("rpt") ||
            items.contains(item))
            continue;
        items.insert(item);
        files << name;
    }
    return files;
}

bool ReadReceiptFile(const QString &FileName, QStringList &Fields, QString &Error)
{
    Fields.clear();
    QFile file(FileName);
    const QFileInfo info(FileName);
    if (!info.isFile()) {
        Error = QStringLiteral("來源檔案不存在!!");
        return false;
    }
    if (info.size() > MaxReceiptFileSize) {
        Error = QStringLiteral("收執聯檔案過大");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    const QByteArray raw = file.read(MaxReceiptFileSize + 1);
    if (raw.size() > MaxReceiptFileSize) {
        Error = QStringLiteral("收執聯檔案過大");
        return false;
    }
    for (char c : raw) {
        if (static_cast<unsigned char>(c) > 127) {
            Error = QStringLiteral("收執聯檔案不是Base64文字");
            return false;
        }
    }
    try {
        const QByteArray plain = TBase64::Decode(QString::fromLatin1(raw));
        const QString text = plat::decodeUtf8Strict(plain);
        qsizetype end = text.indexOf(QLatin1Char('\n'));
        QString line = end < 0 ? text : text.left(end);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() != ReceiptFieldCount) {
            Error = QStringLiteral("收執聯檔案欄位數不符");
            return false;
        }
        Fields = fields;
        return true;
    } catch (const Exception &e) {
        Error = e.message();
        return false;
    }
}

// ---- The receipt file the upload road writes

QString ReceiptFolder(const QString &MediaType)
{
    return GetUploadPath() + u"Report/"_s + TaxYear + u'/' + MediaType + u"01/"_s;
}

QString SafeNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Besides the separators: "." (the receipt menu cuts names at the first one) and the
        // characters Windows does not allow in file names.
        const bool unsafe = u < 0x20 || u == 0x7F || u >= 0xFFF0 || QStringView(u"/\\.:*?\"<>|").contains(c);
        out += unsafe ? QChar(u'_') : c;
    }
    out = out.trimmed();
    // Every character takes at least one byte: a longer name is cut to the bound first, so
    // that the cut below works on a short text (a huge name from a reply used to take time
    // quadratic in its length).
    if (out.size() > kMaxNameBytes) {
        out.truncate(kMaxNameBytes);
        if (out.back().isHighSurrogate())
            out.chop(1);
    }
    // Cut at a character boundary so that the name stays within the bound in bytes.
    while (out.toUtf8().size() > kMaxNameBytes) {
        out.chop(1);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

QString ReceiptFileName(const QString &BAN, const QString &Corporation)
{
    return SafeNamePart(BAN) + SafeNamePart(Corporation) + u".rpt"_s;
}

QString ReceiptField(const QString &Value)
{
    QString out = Value;
    for (QChar &c : out) {
        if (c == u'|' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

QString ReceiptLine(const QString &BAN, const QString &Reply, const QString &RecordCount)
{
    const QString date = GetXmlTagValue(Reply, u"Date"_s);
    const QStringList fields{BAN,
                             GetDataNameValue(Reply, u"corporation"_s),
                             GetDataNameValue(Reply, u"org"_s),
                             GetDataNameValue(Reply, u"pfn"_s),
                             GetDataNameValue(Reply, u"datayr"_s),
                             GetDataNameValue(Reply, u"securityid"_s),
                             date.mid(0, 7),
                             date.mid(8, 6),
                             GetDataNameValue(Reply, u"flgtms"_s),
                             RecordCount};
    QStringList safe;
    safe.reserve(fields.size());
    for (const QString &f : fields)
        safe << ReceiptField(f);
    return safe.join(u'|');
}
