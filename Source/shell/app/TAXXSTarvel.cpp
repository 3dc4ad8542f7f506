#include "TAXXSTarvel.h"

#include "AppPaths.h"
#include "CRC32.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "ProcessLauncher.h"
#include "SafeFile.h"
#include "StartUp.h"
#include "TAXVar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString kRestartArgument = QStringLiteral("TarvelSuccess");

QStringList readListLines(const QString &listFile)
{
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法開啟檔案 ") + listFile + QStringLiteral(" : ") +
                        file.errorString());
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The folder text with a final "/".
QString folderText(const QString &path)
{
    QString text = QDir::cleanPath(path);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

// The folder levels above dir, stopping at the root.
QString levelsAbove(const QString &dir, int levels)
{
    QString path = QDir::cleanPath(dir);
    for (int i = 0; i < levels; ++i) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            break;
        path = up;
    }
    return folderText(path);
}

void appendText(QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(value));
    parent.appendChild(element);
}

// The entry of dir named name or name without ".exe", ignoring case; empty when neither exists.
QString findProgram(const QString &dir, const QString &name)
{
    for (const QString &candidate : {name, QString(name).chopped(4)}) {
        const QString path = plat::findFileCaseInsensitive(dir, candidate);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

std::unique_ptr<QDomDocument> &handOffDocument()
{
    static std::unique_ptr<QDomDocument> doc;
    return doc;
}

} // namespace

bool DeleteStrayFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.exists() && !info.isSymLink())
        return false;
    ClearReadOnlyAttr(FileName);
    return ForceDeleteFile(FileName);
}

bool CheckInstalledDlls(const QString &Folder, const QString &ListFile)
{
    QStringList lines;
    try {
        lines = readListLines(ListFile);
    } catch (const Exception &e) {
        ShowErrorMsg(e.message());
        return false;
    }
    struct Entry
    {
        QString name;
        QString crc;
    };
    std::vector<Entry> entries;
    entries.reserve(lines.size());
    for (const QString &line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            entries.push_back({line, QString()});
            continue;
        }
        const QString rest = line.mid(bar + 1);
        entries.push_back({line.left(bar), rest.left(rest.indexOf(QLatin1Char('|')))});
    }

    const QDir dir(Folder);
    const QStringList libraries = dir.entryList({QStringLiteral("*.so"), QStringLiteral("*.so.*")},
                                                QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const TCRC32 crc32;
    bool result = true;
    QString errors;
    for (const QString &name : libraries) {
        const QString path = plat::joinPath(Folder, name);
        const QString errorLine = Folder + QLatin1Char('/') + name + QStringLiteral("\r\n");
        bool listed = false;
        QString fileCrc;
        for (const Entry &entry : entries) {
            if (entry.name != name)
                continue;
            listed = true;
            if (entry.crc.isEmpty())
                continue;
            if (fileCrc.isEmpty())
                fileCrc = crc32.CalcFileByName(path);
            if (fileCrc != entry.crc) {
                errors += errorLine;
                result = false;
            }
        }
        if (!listed && !DeleteStrayFile(path)) {
            errors += errorLine;
            result = false;
        }
    }
    if (!errors.isEmpty())
        ShowErrorMsg(QStringLiteral("發生錯誤，檔案來源有問題:\r\n") + errors +
                     QStringLiteral("請重新安裝Ostrel"));
    return result;
}

bool IsTarvelRestart(const QStringList &arguments)
{
    return arguments.size() > 1 && arguments.at(1) == kRestartArgument;
}

QDomElement GetTAXTarvel(QDomDocument &doc)
{
    QDomElement root = doc.documentElement();
    if (root.isNull()) {
        root = doc.createElement(QStringLiteral("TAXTarvel"));
        doc.appendChild(root);
    }
    return root;
}

QDomDocument BuildTarvelDocument()
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = GetTAXTarvel(doc);
    const QString exeDir = plat::programDir();

    QDomElement sysInfo = doc.createElement(QStringLiteral("SysInfo"));
    root.appendChild(sysInfo);
    appendText(doc, sysInfo, QStringLiteral("ID"), SystemID);
    appendText(doc, sysInfo, QStringLiteral("ChineseName"), SystemTitle);
    appendText(doc, sysInfo, QStringLiteral("Version"), TaxVersion);
    appendText(doc, sysInfo, QStringLiteral("VerDate"), TaxVerDate);
    appendText(doc, sysInfo, QStringLiteral("ExePath"), folderText(exeDir));
    appendText(doc, sysInfo, QStringLiteral("ExeName"), QStringLiteral("VontarVerify.exe"));
    appendText(doc, sysInfo, QStringLiteral("DocPath"), levelsAbove(exeDir, 4));
    appendText(doc, sysInfo, QStringLiteral("DBPath"),
               folderText(plat::programParentDir() + QStringLiteral("/DB")));
    appendText(doc, sysInfo, QStringLiteral("LibPath"),
               folderText(plat::programGrandparentDir() + QStringLiteral("/LIB")));
    appendText(doc, sysInfo, QStringLiteral("Debug"), QStringLiteral("false"));

    QDomElement sysUpdate = doc.createElement(QStringLiteral("SysUpdate"));
    root.appendChild(sysUpdate);
    appendText(doc, sysUpdate, QStringLiteral("UpdateURL"),
               UpdateUrl + QStringLiteral("ver=") + TaxVersion + QStringLiteral("&verdate=") + TaxVerDate);
    appendText(doc, sysUpdate, QStringLiteral("ProxyServer"),
               !ProxyIP.isEmpty() && !ProxyPort.isEmpty() ? ProxyIP + QLatin1Char(':') + ProxyPort
                                                          : QString());
    appendText(doc, sysUpdate, QStringLiteral("HTTPResultType"), QStringLiteral("2"));
    appendText(doc, sysUpdate, QStringLiteral("QuestionTag"), QStringLiteral("true"));
    return doc;
}

bool StartTarvelCheck()
{
    auto &holder = handOffDocument();
    holder = std::make_unique<QDomDocument>(BuildTarvelDocument());
    if (dmAllPages)
        dmAllPages->XMLDoc = holder.get();

    const QString docPath = TempDir + QStringLiteral("TAX.xml");
    plat::writeFileSafely(docPath, holder->toByteArray(2));

    const QString libDir = plat::programParentDir() + QStringLiteral("/LIB");
    const QString updater = findProgram(libDir, QStringLiteral("Tarvel.exe"));
    if (updater.isEmpty()) {
        ShowErrorMsg(QStringLiteral("找不到更新程式 ") +
                     plat::joinPath(libDir, QStringLiteral("Tarvel.exe")) +
                     QStringLiteral("，本次未檢查更新。\r\n請重新安裝Ostrel"));
        return false;
    }
    // A stale copy must not run in place of the current updater.
    DeleteTarvelCopy();
    const QString copy = plat::joinPath(plat::programDir(), QStringLiteral("TarvelXML.exe"));
    if (!QFile::copy(updater, copy)) {
        ShowErrorMsg(QStringLiteral("無法複製更新程式 ") + updater + QStringLiteral(" 至 ") + copy +
                     QStringLiteral("，本次未檢查更新。"));
        return false;
    }
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const plat::ProcessResult started =
        plat::processLauncher().start(copy, {docPath}, plat::programDir(), false);
    if (!started.started) {
        ShowErrorMsg(QStringLiteral("無法啟動更新程式 ") + copy + QStringLiteral(" : ") + started.errorText +
                     QStringLiteral("，本次未檢查更新。"));
        return false;
    }
    return true;
}

void DeleteTarvelCopy()
{
    for (const QString &name : {QStringLiteral("TarvelXML.exe"), QStringLiteral("TarvelXML")}) {
        const QString path = plat::findFileCaseInsensitive(plat::programDir(), name);
        if (QFileInfo(path).isFile())
            ForceDeleteFile(path);
    }
}
