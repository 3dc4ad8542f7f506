#include "AppPaths.h"
#include "Exceptions.h"
#include "OsInfo.h"
#include "ProcessLauncher.h"
#include "QuendraMessages.h"
#include "ScriptedPresenter.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "TempTree.h"
#include "TraceViewer.h"
#include "UtilityTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A catalogue of a few messages installed as MessageCatalog for the scope.
class CatalogScope
{
public:
    CatalogScope()
    {
        m_catalog.SetMsgText(QStringLiteral("TAXE01"), QStringLiteral("資料夾錯誤"));
        m_catalog.SetMsgText(QStringLiteral("TAXE0101"), QStringLiteral("無法建立資料夾 %s"));
        m_catalog.SetMsgText(QStringLiteral("TAXE0102"), QStringLiteral("無法刪除檔案:%s"));
        MessageCatalog = &m_catalog;
    }
    ~CatalogScope() { MessageCatalog = nullptr; }
    CatalogScope(const CatalogScope &) = delete;
    CatalogScope &operator=(const CatalogScope &) = delete;

private:
    TMessagesManager m_catalog;
};

class FakeLauncher final : public plat::ProcessLauncher
{
public:
    FakeLauncher() { plat::setProcessLauncher(this); }
    ~FakeLauncher() override { plat::setProcessLauncher(nullptr); }
    QString program;
    QStringList arguments;
    bool waited = false;
    QStringList running;
    plat::ProcessResult start(const QString &p, const QStringList &a, const QString &, bool wait) override
    {
        program = p;
        arguments = a;
        waited = wait;
        plat::ProcessResult r;
        r.started = true;
        r.exitCode = wait ? 0 : -1;
        return r;
    }
    QStringList runningExecutables() override { return running; }
};

class FakeOpener final : public plat::ShellOpener
{
public:
    FakeOpener() { plat::setShellOpener(this); }
    ~FakeOpener() override { plat::setShellOpener(nullptr); }
    std::vector<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened.push_back(url);
        return true;
    }
};

class FakeViewer final : public plat::TraceViewerChannel
{
public:
    FakeViewer() { plat::setTraceViewer(this); }
    ~FakeViewer() override { plat::setTraceViewer(nullptr); }
    bool present = true;
    QStringList texts;
    bool viewerPresent(const QString &, const QString &) override { return present; }
    bool send(const QString &text, const QString &, const QString &) override
    {
        texts << text;
        return present;
    }
};

class DebugScope
{
public:
    explicit DebugScope(int level = 0)
    {
        DebugFlag = true;
        TraceLevel = level;
    }
    ~DebugScope()
    {
        DebugFlag = false;
        TraceLevel = 0;
    }
    DebugScope(const DebugScope &) = delete;
    DebugScope &operator=(const DebugScope &) = delete;
};

TEST(Strings, TrimCharPadAndJoin)
{
    const QString text = QStringLiteral("000120");
    EXPECT_EQ(TrimChar(text, QLatin1Char('0'), 2), QStringLiteral("120"));
    EXPECT_EQ(TrimChar(text, QLatin1Char('0'), 3), QStringLiteral("00012"));
    EXPECT_EQ(TrimChar(text, QLatin1Char('0'), 6), QStringLiteral("12"));
    EXPECT_EQ(TrimChar(text, QLatin1Char('0'), 0), QStringLiteral("12"));
    EXPECT_EQ(TrimChar(text, QLatin1Char('0'), 1), QStringLiteral("12"));
    EXPECT_EQ(TrimChar(QStringLiteral("0000"), QLatin1Char('0'), 6), QString());

    EXPECT_EQ(PadString(QStringLiteral("7"), QStringLiteral("0"), 3, false, false), QStringLiteral("007"));
    EXPECT_EQ(PadString(QStringLiteral("12345"), QStringLiteral("0"), 3, false, true), QStringLiteral("345"));
    EXPECT_EQ(PadString(QStringLiteral("12345"), QStringLiteral("0"), 3, true, true), QStringLiteral("123"));
    EXPECT_EQ(PadString(QStringLiteral("7"), QStringLiteral("ab"), 4, true, false), QStringLiteral("7abab"));
    EXPECT_EQ(PadString(QStringLiteral("7"), QString(), 4, true, false), QStringLiteral("7"));

    EXPECT_EQ(LeftPadChar(QStringLiteral("12"), 5, QLatin1Char(' ')), QStringLiteral("   12"));
    EXPECT_EQ(LeftPadChar(QStringLiteral("123456"), 5, QLatin1Char(' ')), QStringLiteral("123456"));
    const QStringList lines{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(JoinLines(&lines), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(JoinLines(nullptr), QString());
    EXPECT_EQ(ReplaceStrings(QStringLiteral("a-b_c-"), {QStringLiteral("-"), QStringLiteral("_")},
                             {QStringLiteral("+"), QStringLiteral("=")}),
              QStringLiteral("a+b=c+"));
}

// Regression: an occurrence that forms only when the text on both sides of a removed one
// joins up was left as it was ("aabb" with "ab" gave "aXb").
TEST(Strings, ReplaceStringsSearchesTheTextWithEarlierOccurrencesRemoved)
{
    using namespace Qt::StringLiterals;
    struct Case
    {
        const char *text;
        QStringList patterns, replacements;
        const char *expected;
    } cases[] = {
        {"aabb", {"ab"_L1}, {"X"_L1}, "XX"},
        {"xaabby", {"ab"_L1}, {"X"_L1}, "xXXy"},
        {"aabcbc", {"abc"_L1}, {"-"_L1}, "--"},
        {"abab", {"ab"_L1}, {"X"_L1}, "XX"},
        {"aaa", {"aa"_L1}, {"X"_L1}, "Xa"},
        {"ab", {"ab"_L1}, {"aab"_L1}, "aab"},             // a replacement is not searched again
        {"ab", {"ab"_L1, "X"_L1}, {"X"_L1, "Y"_L1}, "Y"}, // the next pattern reads the result
        {"abc", {""_L1}, {"X"_L1}, "abc"},
        {"abc", {"b"_L1}, {}, "ac"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceStrings(QString::fromLatin1(c.text), c.patterns, c.replacements),
                  QString::fromLatin1(c.expected))
            << c.text;
}

TEST(Strings, ReplyScannersAndVersions)
{
    const QString reply = QStringLiteral("<TAX><Code>0</Code><Msg>ok</Msg><MsgX>no</MsgX></TAX>");
    EXPECT_EQ(GetXmlTagValue(reply, QStringLiteral("Code")), QStringLiteral("0"));
    EXPECT_EQ(GetXmlTagValue(reply, QStringLiteral("Missing")), QString());
    EXPECT_EQ(GetXmlTagValue(QStringLiteral("<CodeX a=\"1\">7</CodeX>"), QStringLiteral("Code")),
              QStringLiteral("7"));
    EXPECT_EQ(GetXmlTagValue(QStringLiteral("<Code>open to the end"), QStringLiteral("Code")),
              QStringLiteral("open to the end"));
    const QString data = QStringLiteral("<Data Name=\"SerNo\">123</Data><Data Name=\"Org\">5</Data>");
    EXPECT_EQ(GetDataNameValue(data, QStringLiteral("Org")), QStringLiteral("5"));
    EXPECT_EQ(GetDataNameValue(data, QStringLiteral("Ser")), QString());

    const QString date = QStringLiteral(" 1150501");
    EXPECT_EQ(CompareVersions(QStringLiteral("1.02") + date, QStringLiteral("1.03") + date), -2);
    EXPECT_EQ(CompareVersions(QStringLiteral("2.01") + date, QStringLiteral("1.99 1159999")), 1);
    EXPECT_EQ(CompareVersions(QStringLiteral("1.99 1159999"), QStringLiteral("2.01") + date), -1);
    EXPECT_EQ(CompareVersions(QStringLiteral("1.02 1150502"), QStringLiteral("1.02") + date), 3);
    EXPECT_EQ(CompareVersions(QStringLiteral("1.02") + date, QStringLiteral("1.2") + date), 0);
    EXPECT_EQ(CompareVersions(QStringLiteral("1"), QStringLiteral("1.0.0")), 0);

    EXPECT_EQ(MapWmiOsType(17), QStringLiteral("1"));
    EXPECT_EQ(MapWmiOsType(18), QStringLiteral("2"));
    EXPECT_EQ(MapWmiOsType(19), QStringLiteral("3"));
    EXPECT_EQ(MapWmiOsType(5), QStringLiteral("X"));
}

TEST(Strings, ExtractFileParts)
{
    const QString path = QStringLiteral("/home/u/04595257.114.K01");
    EXPECT_EQ(ExtractFilePart(path, 0), QStringLiteral("04595257.114.K01"));
    EXPECT_EQ(ExtractFilePart(path, 1), QStringLiteral("04595257"));
    EXPECT_EQ(ExtractFilePart(path, 2), QStringLiteral("114.K01"));
    EXPECT_EQ(ExtractFilePart(path, 3), QStringLiteral("/home/u"));
    EXPECT_EQ(ExtractFilePart(path, 4), QStringLiteral("/home/u/04595257"));
    EXPECT_EQ(ExtractFilePart(QStringLiteral("C:\\ZEL\\a.txt"), 0), QStringLiteral("a.txt"));
}

TEST(OperatingSystem, TextSentAsOsTp)
{
    EXPECT_EQ(plat::prettyNameOf("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(plat::prettyNameOf("PRETTY_NAME='My \"OS\"'"), QStringLiteral("My \"OS\""));
    EXPECT_EQ(plat::prettyNameOf("PRETTY_NAME=\"A \\\"B\\\"\""), QStringLiteral("A \"B\""));
    EXPECT_EQ(plat::prettyNameOf("NAME=x"), QString());

    plat::setOsDescriptionOverride(
        plat::OsDescription{QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("Linux"),
                            QStringLiteral("6.1.0-18-amd64"), QStringLiteral("x86_64")});
    EXPECT_EQ(GetOSVersionName(1), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(OSValues.Version, QStringLiteral("6.1.0-18-amd64"));
    EXPECT_EQ(GetOSVersionCode(1), QStringLiteral("Linux-6.1.0-18-amd64 x64 Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(GetOSVersionCode(0), QStringLiteral("Linux-6.1.0-18-amd64"));
    EXPECT_FALSE(IsWow64());
    plat::setOsDescriptionOverride(plat::OsDescription{QString(), QStringLiteral("Linux"),
                                                       QStringLiteral("6.1.0"), QStringLiteral("x86_64")});
    EXPECT_EQ(GetOSVersionName(1), QStringLiteral("Linux 6.1.0 x86_64"));
    plat::setOsDescriptionOverride(plat::OsDescription{});
    EXPECT_EQ(GetOSVersionCode(1), QStringLiteral("Unknow"));
    plat::setOsDescriptionOverride(std::nullopt);
    EXPECT_FALSE(GetOSVersionName(1).isEmpty());
}

TEST(Processes, ProgramsGetAnArgumentListDocumentsTheDesktop)
{
    TempTree tree;
    FakeLauncher launcher;
    FakeOpener opener;
    const QString tool = tree.write(QStringLiteral("ZEL/K01/ZelTransB5ToU8"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    const QStringList args{QStringLiteral("/home/u/a b;rm -rf x.K01"), QStringLiteral("$(id)")};
    EXPECT_TRUE(ShellExecuteAndWait(tool, args, 1, true));
    EXPECT_EQ(launcher.program, QFileInfo(tool).absoluteFilePath());
    EXPECT_EQ(launcher.arguments, args); // passed through untouched, never to a shell
    EXPECT_TRUE(launcher.waited);

    const QString doc = tree.write(QStringLiteral("receipt.pdf"), "%PDF");
    EXPECT_TRUE(ShellExecuteAndWait(doc, {}, 1, false));
    EXPECT_TRUE(ShellExecuteAndWait(QStringLiteral("https://example.invalid/k01?a=1"), {}, 1, false));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QFileInfo(doc).absoluteFilePath()));
    EXPECT_EQ(opener.opened[1], QUrl(QStringLiteral("https://example.invalid/k01?a=1")));

    launcher.running = {QStringLiteral("/opt/x/TarvelXML.exe"), QStringLiteral("tarvelxml.EXE"),
                        QStringLiteral("/usr/bin/bash")};
    EXPECT_EQ(CountRunningProcesses(QStringLiteral("/srv/LIB/TarvelXML.exe")), 2);
}

TEST(Processes, RealLauncherWaitsAndCountsItself)
{
    TempTree tree;
    const QString out = tree.root() + QStringLiteral("/args.txt");
    const QString script =
        tree.write(QStringLiteral("echo-args"),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$K01_OUT\"; done\nexit 3\n");
    ::chmod(QFile::encodeName(script).constData(), 0755);
    qputenv("K01_OUT", QFile::encodeName(out));
    const plat::ProcessResult r = plat::processLauncher().start(
        script, {QStringLiteral("a b"), QStringLiteral("; echo no")}, QString(), true);
    qunsetenv("K01_OUT");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(readWholeFile(out), QByteArray("a b\n; echo no\n"));
    EXPECT_FALSE(
        plat::processLauncher().start(tree.root() + QStringLiteral("/none"), {}, QString(), true).started);
    EXPECT_GE(CountRunningProcesses(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()), 1);
}

TEST(Folders, ForceDirCreatesOwnerOnlyOrReports)
{
    TempTree tree;
    CatalogScope catalog;
    ForceDirPath(tree.root() + QStringLiteral("/a/b/c"));
    EXPECT_TRUE(QFileInfo(tree.root() + QStringLiteral("/a/b/c")).isDir());
    EXPECT_EQ(modeOf(tree.root() + QStringLiteral("/a/b")), 0700u);

    const QString file = tree.write(QStringLiteral("plain"), "x");
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    ForceDir(file + QStringLiteral("/sub"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].caption, QStringLiteral("資料夾錯誤"));
    EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("無法建立資料夾 ") + file + QStringLiteral("/sub"));
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Error);

    EXPECT_EQ(ProbeDirectoryWritable(tree.root() + QStringLiteral("/none")), -4);
    EXPECT_EQ(ProbeDirectoryWritable(tree.root()), 0);
}

TEST(Folders, DeleteDirFilesByFilterAndEverything)
{
    TempTree tree;
    const QString outside = tree.write(QStringLiteral("outside.txt"), "keep");
    const QString dir = tree.root() + QStringLiteral("/work");
    tree.write(QStringLiteral("work/a.tmp"), "1");
    tree.write(QStringLiteral("work/b.K01"), "2");
    tree.write(QStringLiteral("work/sub.tmp/c.tmp"), "3");
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/link.tmp")));

    DeleteDirFiles(dir, QStringLiteral("*.tmp"));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{QStringLiteral("b.K01"), QStringLiteral("sub.tmp")}));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/sub.tmp/c.tmp"))); // never descends
    EXPECT_EQ(readWholeFile(outside), QByteArray("keep"));                  // a link is not followed

    // Everything: files go; a sub-folder stays (emptied only under the debug switch), so the
    // folder stays too.
    DeleteDirFiles(dir, QStringLiteral("*.*"));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub.tmp")});
    QDir(dir).removeRecursively();
    tree.write(QStringLiteral("work/x"), "1");
    tree.write(QStringLiteral("work/.hidden"), "1");
    DeleteDirFiles(dir + QLatin1Char('/'), QStringLiteral("*.*"));
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST(Registry, ProxySettingFromRegistryThenSystem)
{
    const QString krov = QStringLiteral("\\Software\\KROV\\zel");
    const QString inet = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    const QByteArray savedHttps = qgetenv("https_proxy");
    const QByteArray savedHttp = qgetenv("http_proxy");
    qunsetenv("https_proxy");
    qunsetenv("HTTPS_PROXY");
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    plat::setRegistryValue(krov, QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.1:8080"));
    EXPECT_EQ(ReadProxyServerSetting(QStringLiteral("zel")), QStringLiteral("10.0.0.1:8080"));
    plat::setRegistryValue(krov, QStringLiteral("ProxyServer"), QString());
    plat::setRegistryValue(inet, QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.2:3128"));
    plat::setRegistryValue(inet, QStringLiteral("ProxyEnable"), 0);
    EXPECT_EQ(ReadProxyServerSetting(QStringLiteral("zel")), QString());
    plat::setRegistryValue(inet, QStringLiteral("ProxyEnable"), 1);
    EXPECT_TRUE(RegReadBool(inet, QStringLiteral("ProxyEnable")));
    EXPECT_EQ(ReadProxyServerSetting(QStringLiteral("zel")), QStringLiteral("10.0.0.2:3128"));
    plat::setRegistryValue(inet, QStringLiteral("ProxyEnable"), 0);
    qputenv("https_proxy", "http://user:secret@proxy.example:3129/");
    EXPECT_EQ(ReadProxyServerSetting(QStringLiteral("zel")), QStringLiteral("proxy.example:3129"));
    EXPECT_EQ(ProxyHostPort(QStringLiteral("proxy.example")), QStringLiteral("proxy.example:80"));
    EXPECT_EQ(ProxyHostPort(QStringLiteral("https://[::1]")), QStringLiteral("[::1]:443"));
    EXPECT_EQ(ProxyHostPort(QString()), QString());
    qunsetenv("https_proxy");
    if (!savedHttps.isEmpty())
        qputenv("https_proxy", savedHttps);
    if (!savedHttp.isEmpty())
        qputenv("http_proxy", savedHttp);
}

TEST(Messages, ShowMsgByIdTakesTextAndCaptionFromTheCatalogue)
{
    CatalogScope catalog;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    presenter.expectBox(plat::Yes);
    presenter.expectBox(plat::Ok);
    EXPECT_EQ(ShowMsgById(QStringLiteral("TAXE0101"), {QStringLiteral("/x")}, plat::Ok, plat::MsgIcon::Error),
              plat::Ok);
    EXPECT_EQ(ShowMsgById(QStringLiteral("TAXX0000"), {}, plat::Yes | plat::No), plat::Yes);
    {
        DebugScope debug;
        FakeViewer viewer;
        viewer.present = false;
        ShowMsgById(QStringLiteral("TAXE0102"), {QStringLiteral("f")});
    }
    ASSERT_EQ(presenter.boxes().size(), 3u);
    EXPECT_EQ(presenter.boxes()[0].caption, QStringLiteral("資料夾錯誤"));
    EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("無法建立資料夾 /x"));
    EXPECT_EQ(presenter.boxes()[1].text, QStringLiteral("TAXX0000")); // a missing text shows its ID
    EXPECT_EQ(presenter.boxes()[1].defaultButton, plat::Yes);
    EXPECT_EQ(presenter.boxes()[2].text, QStringLiteral("【TAXE0102】\r\n無法刪除檔案:f"));
}

TEST(Trace, OnlyUnderTheDebugSwitchAndItsLevel)
{
    FakeViewer viewer;
    DebugTrace(QStringLiteral("quiet"), 0);
    EXPECT_TRUE(viewer.texts.isEmpty());
    {
        DebugScope debug(3);
        DebugTrace(QStringLiteral("other level"), 2);
        DebugTrace(QStringLiteral("this level"), 3);
    }
    ASSERT_EQ(viewer.texts.size(), 1);
    EXPECT_TRUE(viewer.texts[0].startsWith(QLatin1Char('[')));
    EXPECT_TRUE(viewer.texts[0].endsWith(QStringLiteral("\r\nthis level")));
    {
        DebugScope debug;
        TrimChar(QStringLiteral("x0"), QLatin1Char('0'), 3);
    }
    ASSERT_EQ(viewer.texts.size(), 2);
    EXPECT_TRUE(viewer.texts[1].contains(
        QStringLiteral("isText := x0\r\nicChar := 0\r\niiTag  := 3\r\nResult := x")));
}

TEST(Trace, ExceptionReportGoesToViewerAndLogOnlyUnderTheSwitch)
{
    TempTree tree;
    FakeViewer viewer;
    LogDir = tree.parentDir() + QStringLiteral("/Log/");
    SystemID = QStringLiteral("k01");
    ExceptionLogLines = {QStringLiteral("context line")};
    LogExceptionWithStack(Exception(QStringLiteral("quiet")));
    EXPECT_TRUE(viewer.texts.isEmpty());
    EXPECT_TRUE(QDir(LogDir).isEmpty());
    {
        DebugScope debug;
        LogExceptionWithStack(Exception(QStringLiteral("檔案毀損")));
    }
    ASSERT_EQ(viewer.texts.size(), 2); // the report, then the daily log's own argument line
    EXPECT_TRUE(viewer.texts[1].contains(QStringLiteral("text := 檔案毀損")));
    EXPECT_TRUE(viewer.texts[0].startsWith(
        QStringLiteral("[") + plat::programFileName().section(QLatin1Char('.'), 0, 0) + QLatin1Char(']')));
    EXPECT_TRUE(viewer.texts[0].contains(QStringLiteral("\r\n檔案毀損\r\n")));
    EXPECT_TRUE(viewer.texts[0].endsWith(QStringLiteral("\r\ncontext line")));
    const QStringList logs = QDir(LogDir).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(plat::fromAnsi(readWholeFile(LogDir + logs[0])).contains(QStringLiteral("#檔案毀損")));
    ExceptionLogLines.clear();
    LogDir.clear();
    SystemID.clear();
}

TEST(Trace, DailyLogAppendsOwnerOnly)
{
    TempTree tree;
    FixedClock clock(QDateTime(QDate(2025, 5, 17), QTime(10, 30, 0, 7)));
    plat::setOsDescriptionOverride(plat::OsDescription{QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                                       QStringLiteral("Linux"), QStringLiteral("6.1.0"),
                                                       QStringLiteral("x86_64")});
    LogDir.clear();
    WriteTraceLog(QStringLiteral("nowhere"));
    LogDir = tree.parentDir() + QStringLiteral("/Log/");
    SystemID = QStringLiteral("k01");
    WriteTraceLog(QStringLiteral("first"));
    clock.set(QDateTime(QDate(2025, 5, 17), QTime(11, 0, 1, 250)));
    WriteTraceLog(QStringLiteral("second"));
    const QString path = LogDir + QStringLiteral("k01-20250517.log");
    EXPECT_EQ(readWholeFile(path), QByteArray("<!--OS:Linux-6.1.0 x64 Debian GNU/Linux 12 (bookworm)-->\r\n"
                                              "25/05/17 (10:30:00:007) #first\r\n"
                                              "25/05/17 (11:00:01:250) #second\r\n"));
    EXPECT_EQ(modeOf(path), 0600u);
    LogDir.clear();
    SystemID.clear();
    plat::setOsDescriptionOverride(std::nullopt);
}
} // namespace
