/*
 * Brings the program's folders, proxy settings and global variables into their starting state.
 * PrepareWorkFolders clears leftovers of earlier runs and hands back the run lock;
 * LoadProxySettings fills the proxy globals through Upload.Ini; InitSystemGlobals loads the
 * message catalogue, settles the version and derives the server addresses from today's date.
 * InitSystemGlobals uses dmTAXCom and dmAllPages, so both must exist before it is called.
 */
#include "StartUp.h"

#include "AppPaths.h"
#include "BuildInfo.h"
#include "CSVParser.h"
#include "DmPage.h"
#include "Encrypts.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "IniFile.h"
#include "ProtectionSettings.h"
#include "QuendraMessages.h"
#include "SafeFile.h"
#include "Settings.h"
#include "TAXCom.h"
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerCtrls.h"
#include "WorkFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString ProxyIP;
QString ProxyPort;
QString ServerBaseUrl;
QString UpdateUrl;

namespace {

const QString kPeriodStart = QStringLiteral("1150501");

// A setting that is present but empty counts as not set and gives the fallback.
QString settingOr(const char *name, const char *fallback)
{
    const QString value = plat::appSetting(QString::fromLatin1(name), QString()).toString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// Compares texts, which follows date order because ROC dates written as seven digits have equal
// length. Both ends belong to the period: "1150430" is outside, "1150501" is its first day.
bool inFilingPeriod(const QString &rocToday)
{
    return rocToday >= kPeriodStart && FilingPeriodEnd >= rocToday;
}

// Splits at ":" and blanks, double quotes grouping, as the platform's delimited reader does.
QStringList splitProxy(const QString &text)
{
    QStringList items;
    QString current;
    bool quoted = false;
    // Remembers that an item has begun even if it holds no characters, so a pair of quotes with
    // nothing between them still yields an empty item.
    bool any = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == QLatin1Char(':') || c == QLatin1Char(' '))) {
            // A ":" closes an item even when it is empty, whereas a blank with nothing before it
            // is skipped: ":8080" gives an empty item and "8080", but leading blanks give none.
            if (any || !current.isEmpty() || c == QLatin1Char(':'))
                items << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last item has no delimiter after it and is added here. A closing ":" adds nothing more,
    // so "host:" gives just "host".
    if (any || !current.isEmpty())
        items << current;
    return items;
}

// The upload root as set (VUploadPath), else its default; neither set nor made here.
QString UploadRoot()
{
    const QString set =
        plat::registryValue(QStringLiteral("Software\\Krov\\Zel"), QStringLiteral("VUploadPath")).toString();
    return set.isEmpty() ? plat::programParentDir() + QStringLiteral("/UpLoad") : set;
}

// The receipt work file of an upload ("<business number>.tmp") or a safe write's temporary.
bool IsStaleReceiptWork(const QString &name)
{
    // Digits alone may stand before the extension: "123.tmp" matches, "a123.tmp" does not.
    static const QRegularExpression receiptWork(QStringLiteral("^[0-9]+\\.tmp$"));
    return receiptWork.match(name).hasMatch() || plat::isSafeWriteTemporary(name);
}

} // namespace

bool IsStaleWorkFileName(const QString &name)
{
    // At least one digit must follow the prefix, so "K015.arc.2" and "ZELK12" match while
    // "K01.k01" does not. Names matching here are deleted at start-up, so a new kind of work file
    // needs its ending added and a file to be kept must not fit.
    static const QRegularExpression workCopy(
        QStringLiteral("^(ZELK|K01)[0-9]+(\\.(k01|arc|b64|sb)|\\.arc\\.[0-9]+)?$"));
    return workCopy.match(name).hasMatch() || plat::isSafeWriteTemporary(name);
}

// Ownership of the lock passes to the caller. The order matters: make the lock's folder, lock,
// clear, share, and then recreate and restrict the folders.
std::unique_ptr<plat::RunLock> PrepareWorkFolders()
{
    const QString programTemp = plat::joinPath(plat::programDir(), QStringLiteral("Temp"));
    const QString parentTemp = plat::joinPath(plat::programParentDir(), QStringLiteral("Temp"));
    const QString log = plat::joinPath(plat::programParentDir(), QStringLiteral("Log"));
    const QString upload = UploadRoot();
    const QStringList uploadTrees{plat::joinPath(upload, QStringLiteral("Report")),
                                  plat::joinPath(upload, QStringLiteral("PDF")),
                                  plat::joinPath(upload, QStringLiteral("ErrLst"))};
    MakeDirTree(programTemp);
    auto lock = std::make_unique<plat::RunLock>(programTemp);
    // Clearing depends on this run being alone, because another running copy may still be using
    // files with the same name patterns.
    if (lock->alone()) {
        plat::removeFilesMatching(programTemp, IsStaleWorkFileName, false);
        for (const QString &folder : {plat::programDir(), plat::programParentDir()})
            plat::removeFilesMatching(folder, plat::isSafeWriteTemporary, false);
        plat::removeFilesMatching(log, plat::isSafeWriteTemporary, true);
        plat::removeFilesMatching(upload, plat::isSafeWriteTemporary, false);
        for (const QString &tree : uploadTrees)
            plat::removeFilesMatching(tree, IsStaleReceiptWork, true);
        // The parent's Temp folder goes as a whole, which is why it is made again below before
        // TempDir points to it.
        TdmAllPages::DeleteFolderTree(parentTemp);
    }
    lock->share();
    MakeDirTree(parentTemp);
    TempDir = AddTrailingBackslash(parentTemp);
    for (const QString &folder : {programTemp, parentTemp, log})
        plat::makeTreeOwnerOnly(folder);
    plat::makeTreeOwnerOnly(upload, false);
    for (const QString &tree : uploadTrees)
        plat::makeTreeOwnerOnly(tree);
    return lock;
}

// Host and default both depend on the date: on "1150501" FilingSeasonHost applies, on "1150430"
// ServiceHost.
QString ServerBaseUrlFor(const QString &rocToday)
{
    return inFilingPeriod(rocToday) ? settingOr("FilingSeasonHost", "https://zel.etax.example")
                                    : settingOr("ServiceHost", "https://svc.etax.example");
}

// The path is picked by the same date test as the host, so the two belong together. The result
// ends in "?", ready for the query.
QString UpdateUrlFor(const QString &rocToday)
{
    return ServerBaseUrlFor(rocToday) + (inFilingPeriod(rocToday) ? QStringLiteral("/zel/servletk01update?")
                                                                  : QStringLiteral("/svc/servletk01update?"));
}

bool LoadProxySettings()
{
    const QString grandparent = AddTrailingBackslash(plat::programGrandparentDir());
    const int probe = ProbeDirectoryWritable(grandparent);
    // Results of -2 and below stop the loading with a message; -1 and above go on.
    if (probe <= -2) {
        ShowFolderError(grandparent, QStringLiteral("Upload.Ini"), probe);
        return false;
    }
    const QString iniPath =
        plat::findFileCaseInsensitive(plat::programGrandparentDir(), QStringLiteral("Upload.Ini"));
    plat::IniFile ini(iniPath);
    const QString proxy = plat::trim(ReadProxyServerSetting(QStringLiteral("zel")));
    // A proxy found here overwrites the stored one; when there is none, the values already in
    // Upload.Ini stay in force.
    if (!proxy.isEmpty()) {
        const QStringList items = splitProxy(proxy);
        // value() gives an empty text for a missing item, so a proxy without a port also clears a
        // port stored earlier.
        ini.writeString(QStringLiteral("SSL"), QStringLiteral("PROXY_IP"), items.value(0));
        ini.writeString(QStringLiteral("SSL"), QStringLiteral("PROXY_PORT"), items.value(1));
        ini.updateFile();
    }
    // Read back from the ini in both cases, so the globals match what it holds.
    ProxyIP = ini.readString(QStringLiteral("SSL"), QStringLiteral("PROXY_IP"), QString());
    ProxyPort = ini.readString(QStringLiteral("SSL"), QStringLiteral("PROXY_PORT"), QString());
    return true;
}

void InitSystemGlobals()
{
    ExeDir = AddTrailingBackslash(plat::programDir());
    TempDir = AddTrailingBackslash(plat::programParentDir() + QStringLiteral("/Temp"));
    MakeDirTree(TempDir);
    MessageCatalog = dmTAXCom->MsgManager;
    const QString password = TProtectionSettings::ShippedFilePassword();

    const QString shipped = ExeDir + QStringLiteral("k01.dat");
    if (QFileInfo::exists(shipped)) {
        const QString plain = TempDir + QStringLiteral("Tmp.dat");
        // Deletes the deciphered copy when the block is left, also when deciphering or loading
        // throws.
        struct Remove
        {
            QString path;
            ~Remove() { QFile::remove(path); }
        } removePlain{plain};
        // The last argument sets the direction: 1 deciphers here, 0 enciphers further down.
        dmTAXCom->CryptFileWithKey(shipped, plain, password, TTaxType::JAF, 1);
        MessageCatalog->LoadFromCSVFile(plain, TTextEncoding::UTF8);
        ViewerClass = MessageCatalog->GetMsgText(QStringLiteral("JCLASS"));
        ViewerPath = MessageCatalog->GetMsgText(QStringLiteral("JPATH"));
        // A missing or non-numeric text gives -1.
        TraceLevel = plat::strToIntDef(MessageCatalog->GetMsgText(QStringLiteral("DELEVEL")), -1);
    }

    const TVersionControl &version = *dmAllPages->VersionControl1;
    // The minor number is padded to two digits and the date is put together from release and
    // build: 3 and 5 give "3.05", 115 and 501 give "1150501".
    TaxVersion = plat::format(QStringLiteral("%1d.%.2d"),
                              {qint64(version.ProductVersionMajor()), qint64(version.ProductVersionMinor())});
    TaxVerDate = plat::format(QStringLiteral("%.3d%.4d"), {qint64(version.ProductVersionRelease()),
                                                           qint64(version.ProductVersionBuild())});
    const QString catalogVersion = MessageCatalog->GetMsgText(QStringLiteral("TAXVERSION"));
    const QString catalogDate = MessageCatalog->GetMsgText(QStringLiteral("TAXVERDATE"));
    const bool missing = catalogVersion.isEmpty() && catalogDate.isEmpty();
    // The catalogue is rewritten when it carries neither version nor date, or when the program is
    // newer than it; with equal versions k01.dat is left alone.
    if (missing || CompareVersions(TaxVersion + QLatin1Char(' ') + TaxVerDate,
                                   catalogVersion + QLatin1Char(' ') + catalogDate) > 0) {
        MessageCatalog->SetMsgText(QStringLiteral("TAXVERSION"), TaxVersion);
        MessageCatalog->SetMsgText(QStringLiteral("TAXVERDATE"), TaxVerDate);
        const QString csv = TempDir + QStringLiteral("k01.csv");
        MessageCatalog->SaveToCSVFile(csv, TTextEncoding::UTF8, false);
        // Enciphered over k01.dat, which is replaced only when the new file is complete; the
        // plain source is deleted by the cipher routine.
        dmTAXCom->CryptFileWithKey(csv, shipped, password, TTaxType::JAF, 0);
        QFile::remove(csv);
    }

    SystemID = QStringLiteral("k01");
    SystemTitle = ProgramTitle();
    // Taken back from the catalogue, so a catalogue newer than the program decides the version
    // shown.
    TaxVersion = MessageCatalog->GetMsgText(QStringLiteral("TAXVERSION"));
    TaxVerDate = MessageCatalog->GetMsgText(QStringLiteral("TAXVERDATE"));

    // One date serves both addresses, so they cannot fall on different sides of the period's edge
    // at midnight.
    const QString today = RocToday();
    ServerBaseUrl = ServerBaseUrlFor(today);
    UpdateUrl = UpdateUrlFor(today);

    LogDir = AddTrailingBackslash(plat::programParentDir() + QStringLiteral("/Log"));
    ForceDirPath(LogDir);
}
