#include "AppPaths.h"
#include "ProcessLauncher.h"
#include "ScriptedPresenter.h"
#include "StartUp.h"
#include "TAXVar.h"
#include "TAXXSTarvel.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The box text is this head, one line per failure, then the tail.
const QString kBoxHead = QStringLiteral("發生錯誤，檔案來源有問題:\r\n");
const QString kBoxTail = QStringLiteral("請重新安裝Ostrel");
const QByteArray kAbc = "abc"; // CRC-32 352441C2

// Registers itself for its own lifetime and removes itself on destruction, so only one should
// exist at a time. Each start overwrites the recorded values, while calls keeps adding up.
class FakeLauncher final : public plat::ProcessLauncher
{
public:
    FakeLauncher() { plat::setProcessLauncher(this); }
    ~FakeLauncher() override { plat::setProcessLauncher(nullptr); }
    int calls = 0;
    bool succeed = true;
    QString program;
    QStringList arguments;
    QString workingDir;
    // Starts as true, so finding false later proves that start was called with wait switched off.
    bool waited = true;
    plat::ProcessResult start(const QString &p, const QStringList &a, const QString &dir, bool wait) override
    {
        ++calls;
        program = p;
        arguments = a;
        workingDir = dir;
        waited = wait;
        plat::ProcessResult r;
        r.started = succeed;
        // The error text is filled in only for a failed start, so a test can look for it in the
        // message box.
        if (!succeed)
            r.errorText = QStringLiteral("not executable");
        return r;
    }
    QStringList runningExecutables() override { return {}; }
};

class DllCheck : public ::testing::Test
{
protected:
    TempTree tree;
    ScriptedPresenter presenter;
    // Declared after presenter, because members are initialised in order of declaration and the
    // scope needs a finished presenter. It is also destroyed first.
    PresenterScope scope{presenter};

    QString lib(const QString &name, const QByteArray &data = kAbc) const
    {
        return tree.write(QStringLiteral("ZEL/K01/") + name, data);
    }
    bool check(const QByteArray &list)
    {
        const QString listFile = tree.write(QStringLiteral("ZEL/K01/Dlist.dat"), list);
        return CheckInstalledDlls(tree.programDir(), listFile);
    }
    QString line(const QString &name) const
    {
        return tree.programDir() + QLatin1Char('/') + name + QStringLiteral("\r\n");
    }
};

} // namespace

TEST_F(DllCheck, FolderWithoutLibrariesPasses)
{
    tree.write(QStringLiteral("ZEL/K01/notes.txt"), "x");
    // The folder's name ends like a library's. The check must look at the file type as well, or it
    // would treat the folder as an unlisted library.
    tree.write(QStringLiteral("ZEL/K01/plugins.so/inner.txt"), "x"); // a folder, not a library
    EXPECT_TRUE(check(""));
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_TRUE(QFileInfo::exists(tree.programDir() + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFileInfo(tree.programDir() + QStringLiteral("/plugins.so")).isDir());
}

TEST_F(DllCheck, ListedLibrariesPassWithOrWithoutTheirChecksum)
{
    lib(QStringLiteral("liba.so"), "anything at all");
    lib(QStringLiteral("libb.so.1"));
    lib(QStringLiteral("libc.so.1.2"));
    lib(QStringLiteral("libd.so"));
    // A byte-order mark, CR, CR LF and LF line ends, an empty checksum and a third field.
    EXPECT_TRUE(check("\xEF\xBB\xBF"
                      "liba.so\rlibb.so.1|352441C2\r\nlibc.so.1.2|352441C2|ignored\nlibd.so|"));
    EXPECT_TRUE(presenter.boxes().empty());
    for (const char *name : {"liba.so", "libb.so.1", "libc.so.1.2", "libd.so"})
        EXPECT_TRUE(QFileInfo::exists(tree.programDir() + QLatin1Char('/') + QLatin1String(name))) << name;
}

// Both files hold the same bytes and both lines give the same value; only the letter case differs.
// The checksum is compared as text, so libx.so fails and liby.so stays out of the box.
TEST_F(DllCheck, LowerCaseChecksumFails)
{
    lib(QStringLiteral("libx.so"));
    lib(QStringLiteral("liby.so"));
    presenter.expectBox(plat::Ok);
    EXPECT_FALSE(check("libx.so|352441c2\nliby.so|352441C2\n"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, kBoxHead + line(QStringLiteral("libx.so")) + kBoxTail);
    EXPECT_EQ(presenter.boxes()[0].caption, QStringLiteral("系統異常例外"));
}

// Names are compared with their case, so LibA.so counts as unlisted. It is deleted without a
// message and the result is still true. The test needs a case-sensitive file system, where the two
// names are two files.
TEST_F(DllCheck, NameDifferingInCaseIsUnlistedAndDeleted)
{
    const QString stray = lib(QStringLiteral("LibA.so"));
    const QString kept = lib(QStringLiteral("libA.so"));
    EXPECT_TRUE(check("libA.so\n"));
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(DllCheck, EveryMatchingLineIsCompared)
{
    lib(QStringLiteral("libq.so"));
    presenter.expectBox(plat::Ok);
    // The first line matches the file and the second does not. The search must go on after a
    // match, or the wrong second checksum would go unnoticed.
    EXPECT_FALSE(check("libq.so|352441C2\nlibq.so|00000000\n"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, kBoxHead + line(QStringLiteral("libq.so")) + kBoxTail);
}

TEST_F(DllCheck, SeveralFailuresGiveOneBoxWithOneLineEach)
{
    lib(QStringLiteral("libb.so"));
    lib(QStringLiteral("liba.so"));
    lib(QStringLiteral("libc.so.2"));
    lib(QStringLiteral("libok.so"));
    presenter.expectBox(plat::Ok);
    EXPECT_FALSE(
        check("libc.so.2|11111111\nliba.so|22222222\nlibb.so|33333333\nlibb.so|44444444\nlibok.so\n"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text,
              kBoxHead + line(QStringLiteral("liba.so")) + line(QStringLiteral("libb.so")) +
                  line(QStringLiteral("libb.so")) + line(QStringLiteral("libc.so.2")) + kBoxTail);
}

TEST_F(DllCheck, MissingListIsReportedNotThrown)
{
    presenter.expectBox(plat::Ok);
    // Called directly, because the check helper would create the very list that has to be absent
    // here.
    EXPECT_FALSE(CheckInstalledDlls(tree.programDir(), tree.programDir() + QStringLiteral("/Dlist.dat")));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(presenter.boxes()[0].text.contains(QStringLiteral("Dlist.dat")));
}

TEST(DeleteStrayFile, DeletesExistingFilesOnly)
{
    TempTree tree;
    const QString file = tree.write(QStringLiteral("ZEL/K01/libr.so"), "x");
    // Made read-only first, to show that the file's own mode does not prevent deletion. The second
    // call finds nothing and returns false.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    EXPECT_TRUE(DeleteStrayFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(DeleteStrayFile(file));
}

// Only the argument right after the program name counts, and its case must match. Further
// arguments are ignored, and the word in second place does not count.
TEST(Restart, OnlyTheExactArgumentCounts)
{
    const QString exe = QStringLiteral("/opt/ZelVerify");
    EXPECT_TRUE(IsTarvelRestart({exe, QStringLiteral("TarvelSuccess")}));
    EXPECT_TRUE(IsTarvelRestart({exe, QStringLiteral("TarvelSuccess"), QStringLiteral("more")}));
    EXPECT_FALSE(IsTarvelRestart({exe}));
    EXPECT_FALSE(IsTarvelRestart({exe, QStringLiteral("tarvelsuccess")}));
    EXPECT_FALSE(IsTarvelRestart({exe, QStringLiteral("TARVELSUCCESS")}));
    EXPECT_FALSE(IsTarvelRestart({exe, QStringLiteral("/home/u/K01.txt")}));
    EXPECT_FALSE(IsTarvelRestart({exe, QString()}));
    EXPECT_FALSE(IsTarvelRestart({exe, QStringLiteral("other"), QStringLiteral("TarvelSuccess")}));
}

TEST(UpdateAddress, ChosenByDateWithBothEndsInThePeriod)
{
    // The period end is a global shared with other tests. It is put back at the end, and no ASSERT
    // stands in between that could leave the test early.
    const QString saved = FilingPeriodEnd;
    FilingPeriodEnd = QStringLiteral("1150601");
    // The two reference addresses come from one day inside and one day outside the period, so no
    // address is written out here. If both were equal the table below would prove little, hence
    // the check that they differ.
    const QString season = ServerBaseUrlFor(QStringLiteral("1150501"));
    const QString service = ServerBaseUrlFor(QStringLiteral("1150430"));
    EXPECT_NE(season, service);
    struct Case
    {
        const char *day;
        // The days on either side of both ends are covered: 1150430 is out and 1150501 in, 1150601
        // is in and 1150602 out. 1160501 shows that the same day a year later is out too.
        bool inSeason;
    } cases[] = {{"1141231", false}, {"1150430", false}, {"1150501", true}, {"1150515", true},
                 {"1150601", true},  {"1150602", false}, {"1160501", false}};
    for (const Case &c : cases) {
        const QString day = QLatin1String(c.day);
        EXPECT_EQ(ServerBaseUrlFor(day), c.inSeason ? season : service) << c.day;
        // The path changes along with the server: /zel/ inside the period, /svc/ outside it.
        EXPECT_EQ(UpdateUrlFor(day), c.inSeason ? season + QStringLiteral("/zel/servletk01update?")
                                                : service + QStringLiteral("/svc/servletk01update?"))
            << c.day;
    }
    FilingPeriodEnd = saved;
}

namespace {
class HandOff : public ::testing::Test
{
protected:
    TempTree tree;
    ScriptedPresenter presenter;
    PresenterScope scope{presenter};
    FakeLauncher launcher;
    // Read when the fixture is constructed, which is before SetUp replaces TempDir.
    QString savedTemp = TempDir;

    void SetUp() override
    {
        // The closing slash is needed, because file names such as TAX.xml are appended directly.
        TempDir = tree.parentDir() + QStringLiteral("/Temp/");
        QDir().mkpath(TempDir);
        SystemID = QStringLiteral("k01");
        SystemTitle = QStringLiteral("K01 Verify");
        TaxVersion = QStringLiteral("1.05");
        TaxVerDate = QStringLiteral("0140123");
        // Ends in a question mark, so version and date can be appended as the query.
        UpdateUrl = QStringLiteral("https://host.example/zel/servletk01update?");
        ProxyIP = QStringLiteral("10.0.0.1");
        ProxyPort = QStringLiteral("3128");
    }
    void TearDown() override
    {
        TempDir = savedTemp;
        // The proxy settings are emptied so they do not reach later tests. The other values stay,
        // and SetUp assigns them again for each test of this fixture.
        ProxyIP.clear();
        ProxyPort.clear();
    }
    QString docText() const { return QString::fromUtf8(readWholeFile(TempDir + QStringLiteral("TAX.xml"))); }
};

// Climbs the given number of folders and returns the path with one closing slash: "/a/b/c" with 2
// levels gives "/a/". At the root the path already ends in a slash and none is added.
QString above(QString path, int levels)
{
    for (int i = 0; i < levels; ++i)
        path = QFileInfo(path).path();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

TEST_F(HandOff, DocumentHoldsTheFilledElementsInOrder)
{
    tree.write(QStringLiteral("ZEL/LIB/Tarvel.exe"), "#!/bin/sh\n");
    ASSERT_TRUE(StartTarvelCheck());
    const QString e = QDir::cleanPath(tree.programDir());
    const QString expected =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<TAXTarvel>\n"
            "  <SysInfo>\n"
            "    <ID>k01</ID>\n"
            "    <ChineseName>K01 Verify</ChineseName>\n"
            "    <Version>1.05</Version>\n"
            "    <VerDate>0140123</VerDate>\n"
            "    <ExePath>%1/</ExePath>\n"
            "    <ExeName>VontarVerify.exe</ExeName>\n"
            "    <DocPath>%2</DocPath>\n"
            "    <DBPath>%3/DB/</DBPath>\n"
            "    <LibPath>%4/LIB/</LibPath>\n"
            "    <Debug>false</Debug>\n"
            "  </SysInfo>\n"
            "  <SysUpdate>\n"
            "    "
            "<UpdateURL>https://host.example/zel/servletk01update?ver=1.05&amp;verdate=0140123</UpdateURL>\n"
            "    <ProxyServer>10.0.0.1:3128</ProxyServer>\n"
            "    <HTTPResultType>2</HTTPResultType>\n"
            "    <QuestionTag>true</QuestionTag>\n"
            "  </SysUpdate>\n"
            "</TAXTarvel>\n")
            .arg(e, above(e, 4), QDir::cleanPath(tree.parentDir()), QDir::cleanPath(tree.root()));
    EXPECT_EQ(docText(), expected);
    EXPECT_FALSE(docText().contains(QStringLiteral("EnglishName")));
}

TEST_F(HandOff, ProxyServerIsEmptyUnlessBothPartsAreSet)
{
    tree.write(QStringLiteral("ZEL/LIB/Tarvel.exe"), "#!/bin/sh\n");
    for (const auto &[ip, port] :
         {std::pair<const char *, const char *>{"", ""}, {"10.0.0.1", ""}, {"", "8080"}}) {
        ProxyIP = QLatin1String(ip);
        ProxyPort = QLatin1String(port);
        ASSERT_TRUE(StartTarvelCheck());
        const QString text = docText();
        EXPECT_TRUE(text.contains(QStringLiteral("<ProxyServer></ProxyServer>")) ||
                    text.contains(QStringLiteral("<ProxyServer/>")))
            << text.toStdString();
    }
}

TEST_F(HandOff, UpdaterCopyIsStartedWithTheDocumentPathWithoutWaiting)
{
    tree.write(QStringLiteral("ZEL/LIB/Tarvel.exe"), "new updater");
    // An old copy is put in place first, so the content check below proves that it is replaced and
    // not reused.
    const QString copy = tree.write(QStringLiteral("ZEL/K01/TarvelXML.exe"), "stale copy");
    ASSERT_TRUE(StartTarvelCheck());
    EXPECT_EQ(launcher.calls, 1);
    EXPECT_EQ(launcher.program, copy);
    EXPECT_EQ(launcher.arguments, QStringList{TempDir + QStringLiteral("TAX.xml")});
    EXPECT_FALSE(launcher.waited);
    EXPECT_EQ(readWholeFile(copy), QByteArray("new updater"));
    // The copy is what gets started, so it must carry execute permission itself.
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    EXPECT_TRUE(presenter.boxes().empty());

    DeleteTarvelCopy();
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(HandOff, UpdaterNameIsFoundIgnoringCaseWithOrWithoutExe)
{
    for (const char *name : {"tarvel.EXE", "Tarvel", "TARVEL"}) {
        TempTree local;
        TempDir = local.parentDir() + QStringLiteral("/Temp/");
        QDir().mkpath(TempDir);
        local.write(QStringLiteral("ZEL/LIB/") + QLatin1String(name), "updater");
        ASSERT_TRUE(StartTarvelCheck()) << name;
        EXPECT_EQ(readWholeFile(local.programDir() + QStringLiteral("/TarvelXML.exe")), QByteArray("updater"))
            << name;
    }
    EXPECT_EQ(launcher.calls, 3);
}

// The document is already there although the updater is missing, so it is written before the
// updater is looked for. Nothing is launched, and the box names the missing file.
TEST_F(HandOff, MissingUpdaterIsReported)
{
    presenter.expectBox(plat::Ok);
    EXPECT_FALSE(StartTarvelCheck());
    EXPECT_EQ(launcher.calls, 0);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(presenter.boxes()[0].text.contains(QStringLiteral("Tarvel.exe")));
    EXPECT_TRUE(QFileInfo::exists(TempDir + QStringLiteral("TAX.xml")));
}

TEST_F(HandOff, FailedStartIsReported)
{
    tree.write(QStringLiteral("ZEL/LIB/Tarvel.exe"), "updater");
    // Here the updater is found and only the launch fails. The launcher's own error text must
    // reach the user in the box, and the result is false.
    launcher.succeed = false;
    presenter.expectBox(plat::Ok);
    EXPECT_FALSE(StartTarvelCheck());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(presenter.boxes()[0].text.contains(QStringLiteral("not executable")));
}
