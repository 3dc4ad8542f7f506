/*
 * Runs the program's utility functions against real files, a fixed clock and scripted message
 * boxes, and compares exact bytes, file modes, codes and message texts. The file tests build their
 * input in a temporary tree; logPath and modeOf then look at what the call left on disk. Much of
 * the state is process-wide: clock, presenter, random source, registry values, application
 * settings, TaxYear and StructEncodingMode. Scope objects must therefore exist before the call
 * under test, and values set by hand are set again before a test relies on them.
 */
#include "TAXVar.h"
#include "AppPaths.h"
#include "Clock.h"
#include "EngineModes.h"
#include "Exceptions.h"
#include "HostileFiles.h"
#include "ScriptedPresenter.h"
#include "Settings.h"
#include "TempTree.h"
#include "TestConditions.h"
#include "UtilityTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The expected texts derive from this moment: the log prefix "2025/05/17-10:30:05", and the tax
// year "114", which is 2025 - 1911 in the Republic of China calendar.
const QDateTime kNoon(QDate(2025, 5, 17), QTime(10, 30, 5));

// Gives the permission bits together with setuid, setgid and sticky, so a comparison with 0600
// also fails on a stray special bit. A path that cannot be examined gives 0, which matches none of
// the modes expected here. stat() follows links, so a link reports its target's mode.
unsigned modeOf(const QString &path)
{
    // The word "struct" is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The log lies in the parent of the program folder. The tests that prepare a log write the same
// file as "ZEL/ActionZV.Log" relative to the tree's root.
QString logPath(const TempTree &tree)
{
    return tree.parentDir() + QStringLiteral("/ActionZV.Log");
}

// Both ends are included and each line ends in CRLF: numberedLines(501, 1500) is exactly 1000
// lines. The numbers show which lines a trim kept.
QByteArray numberedLines(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

struct BoxCase
{
    // A plain function pointer is enough here because the lambdas in the table capture nothing.
    void (*call)();
    const char *caption;
    unsigned buttons;
    plat::MsgIcon icon;
};

TEST(MessageBoxes, CaptionsIconsAndButtons)
{
    const BoxCase cases[] = {
        {[] { ShowInfoMsg(QStringLiteral("t")); }, "系統提示訊息", plat::Ok, plat::MsgIcon::Information},
        {[] { ShowErrorMsg(QStringLiteral("t")); }, "系統異常例外", plat::Ok, plat::MsgIcon::Error},
        {[] { AskOkCancel(QStringLiteral("t")); }, "系統提示訊息", plat::Ok | plat::Cancel,
         plat::MsgIcon::Question},
        {[] { AskYesNo(QStringLiteral("t")); }, "系統提示訊息", plat::Yes | plat::No,
         plat::MsgIcon::Question},
    };
    for (const BoxCase &c : cases) {
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        // Ok is queued even for the Yes/No box. The answer's meaning does not matter in this loop,
        // since the return value is dropped and just the recorded box is examined.
        presenter.expectBox(plat::Ok);
        c.call();
        // This has to be an ASSERT: front() on an empty list would be undefined behaviour.
        ASSERT_EQ(presenter.boxes().size(), 1u);
        const auto &box = presenter.boxes().front();
        EXPECT_EQ(box.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(box.text, QStringLiteral("t"));
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
    }
    // The second half checks how answers map to results. The four queued answers are used in call
    // order: Ok and Yes give true, Cancel and No give false.
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    presenter.expectBox(plat::Cancel);
    presenter.expectBox(plat::Yes);
    presenter.expectBox(plat::No);
    EXPECT_TRUE(AskOkCancel(QStringLiteral("q")));
    EXPECT_FALSE(AskOkCancel(QStringLiteral("q")));
    EXPECT_TRUE(AskYesNo(QStringLiteral("q")));
    EXPECT_FALSE(AskYesNo(QStringLiteral("q")));
    EXPECT_THROW(RaiseError(QStringLiteral("boom")), Exception);
}

// A log entry stays on one line because the tab, CR and LF in the message each turn into one
// blank: "a\tb\r\nc" becomes "a b  c", with two blanks for the CRLF. The Chinese text is expected
// in Big5, two bytes per character.
TEST(ActionLog, LineFormatInTheAnsiCodePageOwnerOnly)
{
    TempTree tree;
    FixedClock clock(kNoon);
    WriteActionLog(QStringLiteral("系統啟動."));
    WriteActionLog(QStringLiteral("a\tb\r\nc"));
    // The program's name is part of each entry and is taken at run time, as the test binary has
    // its own name. It is joined as file-name bytes, not converted to Big5.
    const QByteArray program = QFile::encodeName(plat::programFileName());
    EXPECT_EQ(readWholeFile(logPath(tree)), "2025/05/17-10:30:05 " + program +
                                                " \xA8\x74\xB2\xCE\xB1\xD2\xB0\xCA.\r\n"
                                                "2025/05/17-10:30:05 " +
                                                program + " a b  c\r\n");
    // The mode is checked on a log that the first write had to create.
    EXPECT_EQ(modeOf(logPath(tree)), 0600u);
}

TEST(ActionLog, TrimKeepsTheNewestThousandLines)
{
    TempTree tree;
    tree.write(QStringLiteral("ZEL/ActionZV.Log"), numberedLines(1, 1500));
    TrimActionLog();
    EXPECT_EQ(readWholeFile(logPath(tree)), numberedLines(501, 1500));

    // A log of exactly 1000 lines, even with LF line ends, is left as it is.
    QByteArray lfOnly = numberedLines(1, 1000);
    // With LF breaks, a needless rewrite that put CRLF at the line ends would show up in the byte
    // comparison below.
    lfOnly.replace("\r\n", "\n");
    tree.write(QStringLiteral("ZEL/ActionZV.Log"), lfOnly);
    TrimActionLog();
    EXPECT_EQ(readWholeFile(logPath(tree)), lfOnly);
}

TEST(ActionLog, StartAndEndOfTheRun)
{
    TempTree tree;
    FixedClock clock(kNoon);
    tree.write(QStringLiteral("ZEL/ActionZV.Log"), numberedLines(1, 1200));
    // TaxYear is a global that may hold a value from earlier code. Cleared first, it can only get
    // "114" from the calls that follow.
    TaxYear.clear();
    TAXVarInitialization();
    TAXVarFinalization();
    EXPECT_EQ(TaxYear, QStringLiteral("114"));
    // Splitting at LF leaves the CR on each line, hence the "\r" in the expected texts.
    const QList<QByteArray> lines = readWholeFile(logPath(tree)).split('\n');
    ASSERT_EQ(lines.size(), 1003); // 1000 kept, two new, and the empty tail after the last break
    EXPECT_EQ(lines.at(0), QByteArray("line 201\r"));
    EXPECT_TRUE(lines.at(1000).endsWith(" \xA8\x74\xB2\xCE\xB1\xD2\xB0\xCA.\r")); // 系統啟動.
    EXPECT_TRUE(lines.at(1001).endsWith(" \xA8\x74\xB2\xCE\xB5\xB2\xA7\xF4.\r")); // 系統結束.
}

TEST(ActionLog, UnusableLogEndsTheProgramAfterAMessage)
{
    TempTree tree;
    // Turns the end of the program into a ProgramEnded exception, so it must be in place before a
    // call that ends the program; the test process then lives on to check the message.
    ProgramEndScope ending;
    // A folder under the log's name makes opening for writing fail for every user, root included,
    // which a file mode would not do.
    QDir(tree.parentDir()).mkdir(QStringLiteral("ActionZV.Log")); // a folder where the log should be
    {
        // Each part has its own presenter in its own block, so boxes()[0] is the box of that part
        // and no answer is left over for the next.
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        presenter.expectBox(plat::Ok);
        EXPECT_THROW(WriteActionLog(QStringLiteral("x")), ProgramEnded);
        ASSERT_EQ(presenter.boxes().size(), 1u);
        EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("ActionZV.Log 檔案存取失敗,本系統將中止!"));
    }
    {
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        // Trimming meets the same folder and has to end the program as well, not carry on with an
        // untrimmed log.
        presenter.expectBox(plat::Ok);
        EXPECT_THROW(TrimActionLog(), ProgramEnded);
    }
    // A program folder whose parent is missing: the folder error, then the end.
    plat::setProgramDirOverride(tree.root() + QStringLiteral("/gone/K01"));
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    EXPECT_THROW(WriteActionLog(QStringLiteral("x")), ProgramEnded);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text,
              tree.root() + QStringLiteral("/gone/ 資料夾不存在\r\nActionZV.Log存取失敗"));
}

// A missing file gives -3, a missing folder -4 and a usable one 0. Probing must leave no trace:
// the file keeps its content and the folder probe leaves no trial file.
TEST(Probes, FileAndFolderCodes)
{
    TempTree tree;
    const QString file = tree.write(QStringLiteral("f.txt"), "x");
    EXPECT_EQ(ProbeFile(tree.root() + QStringLiteral("/none")), -3);
    EXPECT_EQ(ProbeFile(file), 0);
    EXPECT_EQ(readWholeFile(file), QByteArray("x"));
    EXPECT_EQ(ProbeFolder(tree.root() + QStringLiteral("/none/")), -4);
    EXPECT_EQ(ProbeFolder(tree.root() + QStringLiteral("/")), 0);
    // The two entries are f.txt and the ZEL folder that holds the program folder.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
              2); // nothing left behind
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // One answer is queued for two calls: with false as the last argument the box is shown, with
    // true just the code comes back.
    presenter.expectBox(plat::Ok);
    EXPECT_EQ(CheckFileAccess(QStringLiteral("Upload.Ini"), tree.root() + QStringLiteral("/none"), false),
              -3);
    EXPECT_EQ(presenter.boxes().at(0).text, QStringLiteral("Upload.Ini 檔案不存在,本系統將中止!"));
    EXPECT_EQ(CheckFileAccess(QStringLiteral("Upload.Ini"), tree.root() + QStringLiteral("/none"), true), -3);
}

// Checked as an ordinary user: root opens every file whatever its mode.
TEST(Probes, ReadOnlyAndUnreadableFiles)
{
    const OrdinaryUser user;
    if (!user.reason().empty())
        K01_SKIP_OR_FAIL_IN_CI(user.reason());
    // The file lies in the folder that belongs to the ordinary user, because the code below
    // creates it and changes its mode under that account.
    const QString file = user.folder() + QStringLiteral("/f.txt");
    const QByteArray name = QFile::encodeName(file);
    // run() hands back a single byte string, so the four codes and the file's content are packed
    // into one text and compared outside.
    const std::optional<QByteArray> codes = user.run([&] {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write("x") != 1)
            return QByteArray("cannot write the file");
        // Closing writes the buffered "x" to disk before the mode changes and the probes begin.
        out.close();
        QByteArray got;
        for (const mode_t mode : {0600, 0400, 0200, 0}) {
            ::chmod(name.constData(), mode);
            got += QByteArray::number(ProbeFile(file)) + ' ';
        }
        ::chmod(name.constData(), 0600);
        // The mode is 0600 again by now, so the content can be read; the final "x" shows that no
        // probe altered the file, not even when it was write-only.
        return got + readWholeFile(file);
    });
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->toStdString(), "0 -1 -2 -2 x"); // read and write, read only, neither, neither
}

// A work file's name is the prefix followed by tick count plus random number: 5000 + 7 gives
// "ZELK5007". The file is created at once, so the name stays taken for the next caller, whichever
// of the two functions made it.
TEST(WorkFiles, NamesAreFreeCreatedAndOwnerOnly)
{
    TempTree tree;
    FixedClock clock(kNoon, 5000);
    // Removing the folder forces the first call to create it, which the mode check on Temp needs.
    QDir(tree.programDir()).rmdir(QStringLiteral("Temp"));
    // Five draws for three names: the first takes 7; the second draws 7 and 7, both taken, then 8;
    // the third takes 7 again, free under its own prefix. A sixth draw would throw from at().
    std::vector<int> numbers{7, 7, 7, 8, 7};
    size_t next = 0;
    plat::setRandomSource([&](int range) {
        EXPECT_EQ(range, 100000);
        return numbers.at(next++);
    });
    const QString first = NewTempFileName(QStringLiteral("ZELK"));
    const QString second = MakeTempFileName(QStringLiteral("ZELK"));
    const QString third = NewTempFileName(QStringLiteral("K01"));
    // The source refers to numbers and next, which are locals of this test, so it has to be
    // removed before they go out of scope.
    plat::setRandomSource({});
    const QString temp = tree.programDir() + QStringLiteral("/Temp");
    EXPECT_EQ(QFileInfo(first).absoluteFilePath(),
              QFileInfo(temp + QStringLiteral("/ZELK5007")).absoluteFilePath());
    // The same number again: the name is taken, so the next number is drawn.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("ZELK5008"));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("K015007"));
    EXPECT_EQ(modeOf(temp), 0700u);
    for (const QString &f : {first, second, third}) {
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
        EXPECT_EQ(modeOf(f), 0600u);
    }
}

TEST(WorkFiles, DeleteAttributesAndNames)
{
    TempTree tree;
    const QString target = tree.write(QStringLiteral("target.txt"), "keep");
    const QString link = tree.root() + QStringLiteral("/link");
    // The link case matters because following the link would delete the user's own file: the link
    // must go while its target keeps its content.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(ForceDeleteFile(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readWholeFile(target), QByteArray("keep"));
    EXPECT_FALSE(ForceDeleteFile(tree.root() + QStringLiteral("/none")));
    // A folder is refused like a missing file: the answer is false, with no exception.
    EXPECT_FALSE(ForceDeleteFile(tree.programDir()));

    ::chmod(QFile::encodeName(target).constData(), 0444);
    // Just the owner's write bit is added, 0444 to 0644; group and others gain nothing.
    ClearReadOnlyAttr(target);
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_TRUE(ForceDeleteFile(target));
    EXPECT_FALSE(QFileInfo::exists(target));

    // An empty path must stay empty, since a slash added to it would turn "no folder" into the
    // root folder.
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_TRUE(GetSystemTempPath().endsWith(QLatin1Char('/')));

    // At most p + 3 characters after the last dot, p counted from 1 (one too few were given).
    const std::pair<const char *, const char *> afterDot[] = {
        {"04595257.114.rpt", "rpt"}, {"abc", "ab"}, {".abcdef", "abcd"},
        {"a.bcdefgh", "bcdef"},      {"ab.", ""},   {"", ""},
    };
    // Traced: ".abcdef" has its dot at p = 1, so at most 4 characters follow, "abcd"; "a.bcdefgh"
    // has p = 2, so 5, "bcdef". In "04595257.114.rpt" the limit is far beyond the text's end.
    // "abc", with no dot, gives "ab".
    for (const auto &[name, expected] : afterDot)
        EXPECT_EQ(TextAfterLastDot(QString::fromLatin1(name)), QString::fromLatin1(expected)) << name;

    MakeDirTree(tree.root() + QStringLiteral("/x/y/z"));
    EXPECT_TRUE(QFileInfo(tree.root() + QStringLiteral("/x/y/z")).isDir());
    // The mode is checked on the outermost new folder, because the folders created on the way must
    // be as private as the last one.
    EXPECT_EQ(modeOf(tree.root() + QStringLiteral("/x")), 0700u);
    MakeDirTree(target + QStringLiteral("/under/a/file")); // errors are ignored
}

TEST(UploadRoot, DefaultCustomAndFailure)
{
    TempTree tree;
    const QString key = QStringLiteral("Software\\Krov\\Zel");
    // An empty value counts as no setting, so the default folder beside the program folder is
    // used.
    plat::setRegistryValue(key, QStringLiteral("VUploadPath"), QString());
    // The default folder is removed so that GetUploadPath has to create it and its mode can be
    // checked.
    QDir(tree.parentDir()).rmdir(QStringLiteral("UpLoad"));
    const QString root = GetUploadPath();
    // Both sides are normalised because the returned path ends in a slash and the expected one
    // does not.
    EXPECT_EQ(QDir::cleanPath(root),
              QDir::cleanPath(QFileInfo(tree.parentDir()).absoluteFilePath() + QStringLiteral("/UpLoad")));
    EXPECT_TRUE(root.endsWith(QLatin1Char('/')));
    EXPECT_EQ(modeOf(root), 0700u);
    // The default is also written back to the registry, in the same form as it was returned, slash
    // included.
    EXPECT_EQ(plat::registryValue(key, QStringLiteral("VUploadPath")).toString(), root);

    plat::setRegistryValue(key, QStringLiteral("VUploadPath"), tree.root() + QStringLiteral("/mine/deep"));
    // A custom folder may be several levels deep and is returned with the slash that the setting
    // lacks.
    EXPECT_EQ(GetUploadPath(), tree.root() + QStringLiteral("/mine/deep/"));

    const QString file = tree.write(QStringLiteral("plain"), "x");
    // A plain file in the middle of the path makes creating the folder fail for every user,
    // without relying on permissions.
    plat::setRegistryValue(key, QStringLiteral("VUploadPath"), file + QStringLiteral("/sub"));
    try {
        GetUploadPath();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("無法產生目錄:") + file + QStringLiteral("/sub"));
    }
    // Emptied so that a later reader does not get the path below the plain file.
    plat::setRegistryValue(key, QStringLiteral("VUploadPath"), QString());
}

struct OwnerCase
{
    const char *name;
    QByteArray content;
    bool expected;
};

// The layout decides what is compared. With at least three "|" the whole first field must equal
// the number, so "045952571" fails; with fewer, the first eight characters count, so the same text
// passes. Content that is not valid UTF-8 is judged as a Big5 record, where "000" after the number
// passes and "A00" does not.
TEST(K01FileOwner, SniffsPlainSeparatedFixedWidthAndAnsiFiles)
{
    TempTree tree;
    const QString ban = QStringLiteral("04595257");
    // Literals are split after a byte escape because C++ reads hex digits on without limit:
    // "\xBF04595257" would be one escape that is out of range.
    const OwnerCase cases[] = {
        {"fixed width", "04595257A0000001140101\r\n045952570000000114\r\n", true},
        {"separated", "04595257|A000000|114|x\r\n", true},
        {"separated, other number", "04595258|A000000|114|x\r\n", false},
        // Two "|" are not enough: the first eight characters count, not the first field.
        {"two separators", "045952571|A000000|114\r\n", true},
        {"three separators", "045952571|A000000|114|x\r\n", false},
        {"number with blanks after", "04595257   |A000000|114|x\r\n", false},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "04595257|A000000|114|x\r\n",
         true},
        {"a U+FEFF after the mark is a character of the number",
         "\xEF\xBB\xBF"
         "\xEF\xBB\xBF"
         "04595257|A000000|114|x\r\n",
         false},
        {"enciphered text", "AES,1A2B3C4D,SGVsbG8=,d29ybGQ=", false},
        {"empty", "", false},
        {"short line", "0459\r\n5257", false},
        {"Big5 record",
         "04595257"
         "000"
         "0001"
         "\xA4\xA4\xA4\xE5\xA6\x57\xBA\xD9",
         true},
        {"Big5 record, letter in the card",
         "04595257"
         "A00"
         "0001"
         "\xA4\xA4\xA4\xE5",
         false},
        {"Big5 record, other number",
         "04595258"
         "000"
         "0001"
         "\xA4\xA4",
         false},
        {"invalid UTF-8, shorter than a record", "0459\xFF", false},
        {"invalid UTF-8 after a valid start", "04595257|A000000|114|x\r\n\xC3(", false},
    };
    StructEncodingMode = 1;
    for (const OwnerCase &c : cases) {
        const QString path = tree.write(QStringLiteral("case.K01"), c.content);
        EXPECT_EQ(CheckK01FileOwner(path, ban), c.expected) << c.name;
        // The mode is global and used by other code, so the check must leave it alone for each
        // kind of content.
        EXPECT_EQ(StructEncodingMode, 1) << c.name;
    }
    // Repeated with another value: a check that simply set the mode to 1 at its end would pass the
    // loop above but fail here.
    StructEncodingMode = 2;
    CheckK01FileOwner(tree.write(QStringLiteral("u.K01"), "04595257|A|B|C"), ban);
    EXPECT_EQ(StructEncodingMode, 2);
    StructEncodingMode = 1;
    // A missing file raises an error; false would wrongly say that the file belongs to someone
    // else.
    EXPECT_THROW(CheckK01FileOwner(tree.root() + QStringLiteral("/missing.K01"), ban), EStreamError);
}

// Regression: the owner check read the whole file (73 s for 2 GiB) and blocked for ever on a
// FIFO or read /dev/zero for ever. It reads the first line, at most 1 MiB, and no FIFO or device.
TEST(K01FileOwner, ReadsOnlyTheHeadOfARegularFile)
{
    using namespace std::chrono_literals;
    TempTree tree;
    const QString ban = QStringLiteral("04595257");
    // Invalid UTF-8 beyond the first line no longer decides the encoding.
    QByteArray laterInvalid = "04595257|A000000|114|x\r\n" + QByteArray(2 << 20, 'a') + "\xFF\r\n";
    const QString fifo = tree.root() + QStringLiteral("/fifo.K01");
    const QString zero = tree.root() + QStringLiteral("/zero.K01");
    const QString sparse = tree.root() + QStringLiteral("/sparse.K01");
    ASSERT_TRUE(makeFifo(fifo));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // 1 GiB in size but almost no space on disk. Reading all of it would be slow, while the first
    // line alone settles the owner.
    ASSERT_TRUE(makeSparseFile(sparse, qint64(1) << 30, "04595257A0000001140101\r\n"));
    // Created before the checks it has to bound; a call that blocks could not be caught by
    // anything after it.
    Deadline deadline(10s, "The owner check");
    // The invalid byte comes after more than 2 MiB, past the first line and past the 1 MiB limit,
    // so the file still counts as UTF-8.
    EXPECT_TRUE(CheckK01FileOwner(tree.write(QStringLiteral("later.K01"), laterInvalid), ban));
    EXPECT_TRUE(CheckK01FileOwner(sparse, ban));
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here.
    EXPECT_THROW(CheckK01FileOwner(fifo, ban), EStreamError);
    // /dev/zero has neither a line break nor an end, and the link to it must not hide that it is a
    // device.
    EXPECT_THROW(CheckK01FileOwner(zero, ban), EStreamError);
    EXPECT_THROW(CheckK01FileOwner(tree.root(), ban), EStreamError);
}

struct InputFileCase
{
    const char *name;
    // A std::function, not a plain pointer, because linkTo returns lambdas that carry their
    // target. False means that the path could not be made.
    std::function<bool(const QString &)> make; // makes the path
    const char *kind;                          // the kind named in the message; nullptr: accepted
};

// The answer is a message, and an empty one means accepted. The missing file is accepted too,
// since its reader reports it.
TEST(K01InputFile, OnlyARegularFileIsAccepted)
{
    using namespace std::chrono_literals;
    TempTree tree;
    const auto linkTo = [](const QString &target) {
        // The target is captured by value because the lambda runs later, when the argument it came
        // from may be gone.
        return [target](const QString &path) { return QFile::link(target, path); };
    };
    const QString plain = tree.write(QStringLiteral("plain.K01"), "04595257|A000000|114|x\r\n");
    const QString fifo = tree.root() + QStringLiteral("/a.fifo");
    ASSERT_TRUE(makeFifo(fifo));
    const InputFileCase cases[] = {
        {"regular file", [](const QString &path) { return makeSparseFile(path, 3, "04595257"); }, nullptr},
        {"link to a regular file", linkTo(plain), nullptr},
        {"missing file (its reader reports it)", [](const QString &) { return true; }, nullptr},
        {"folder", [](const QString &path) { return QDir().mkdir(path); }, "資料夾"},
        {"FIFO without a writer", makeFifo, "具名管道"},
        {"link to a FIFO", linkTo(fifo), "具名管道"},
        {"link to /dev/zero", linkTo(QStringLiteral("/dev/zero")), "裝置"},
        {"Unix socket", makeSocket, "通訊端"},
    };
    int n = 0;
    for (const InputFileCase &c : cases) {
        // Each case gets a name of its own, case1.K01 onwards, as mkdir and link would fail on a
        // path that is already there.
        const QString path = tree.root() + QStringLiteral("/case%1.K01").arg(++n);
        // Without this check, a path that could not be made would look like a missing file and
        // count as accepted.
        ASSERT_TRUE(c.make(path)) << c.name;
        Deadline deadline(1s, c.name);
        // The two texts go in with one arg() call, so a "%2" within the path would not be replaced
        // by the kind.
        const QString expected = c.kind ? QStringLiteral("所選的檔案「%1」是%2，不是一般檔案，無法讀取！")
                                              .arg(path, QString::fromUtf8(c.kind))
                                        : QString();
        EXPECT_EQ(CheckK01InputFile(path), expected) << c.name;
    }
}

// The bound itself is allowed: 1073741824 bytes pass, one more is refused. Sparse files give these
// sizes without filling the disk.
TEST(K01InputFile, AFileLargerThanTheBoundIsRefusedNamingItsSize)
{
    TempTree tree;
    const QString large = tree.root() + QStringLiteral("/large.K01");
    const QString bound = tree.root() + QStringLiteral("/bound.K01");
    ASSERT_TRUE(makeSparseFile(large, (qint64(1) << 30) + 1));
    ASSERT_TRUE(makeSparseFile(bound, qint64(1) << 30));
    EXPECT_EQ(CheckK01InputFile(large),
              QStringLiteral(
                  "所選的檔案「%1」大小為 1073741825 位元組，超過可讀取的上限 1073741824 位元組，無法讀取！")
                  .arg(large));
    EXPECT_EQ(CheckK01InputFile(bound), QString());
    // The setting replaces the built-in bound, and the message names the bound in force: 101 bytes
    // against 100.
    plat::setAppSetting(QStringLiteral("K01MaxFileBytes"), 100);
    const QString small = tree.write(QStringLiteral("small.K01"), QByteArray(101, 'x'));
    EXPECT_EQ(CheckK01InputFile(small),
              QStringLiteral("所選的檔案「%1」大小為 101 位元組，超過可讀取的上限 100 位元組，無法讀取！")
                  .arg(small));
    plat::setAppSetting(QStringLiteral("K01MaxFileBytes"), -1); // no bound at all is no setting
    EXPECT_EQ(MaxK01FileBytes(), qint64(1) << 30);
    // An invalid QVariant takes the setting away again, so the small bound does not reach other
    // tests.
    plat::setAppSetting(QStringLiteral("K01MaxFileBytes"), QVariant());
}

TEST(K01FileOwner, Utf8SignatureNeedsTheMarkAndAValidFile)
{
    TempTree tree;
    // After the three mark bytes come 1048575 letters, so the first byte of the three-byte
    // character is the last of the first 1 MiB counted after the mark. A reader that judged each
    // chunk by itself would call it invalid.
    QByteArray big(1024 * 1024 - 1, 'a'); // a character across the reader's chunk boundary
    big.prepend("\xEF\xBB\xBF");
    big += "\xE4\xB8\xAD"
           "end";
    EXPECT_TRUE(HasUtf8Signature(tree.write(QStringLiteral("big.K01"), big)));
    EXPECT_TRUE(HasUtf8Signature(tree.write(QStringLiteral("a.K01"), "\xEF\xBB\xBF"
                                                                     "abc")));
    // The mark alone is not enough: one invalid byte at the very end makes the answer false.
    EXPECT_FALSE(HasUtf8Signature(tree.write(QStringLiteral("b.K01"), "\xEF\xBB\xBF"
                                                                      "abc\xFF")));
    EXPECT_FALSE(HasUtf8Signature(tree.write(QStringLiteral("c.K01"), "abc")));
    EXPECT_FALSE(HasUtf8Signature(tree.write(QStringLiteral("d.K01"), "\xEF\xBB")));
    // Here a missing file is simply false, unlike the owner check, which throws.
    EXPECT_FALSE(HasUtf8Signature(tree.root() + QStringLiteral("/none.K01")));
    big.chop(4);
    big += "\xE4\xB8";
    EXPECT_FALSE(HasUtf8Signature(tree.write(QStringLiteral("cut.K01"), big))); // ends inside a character
}

// Lines are kept up to and including the one with the record type, and the result is the number
// kept. Rewriting also drops the byte-order mark and turns the lone LF after "y" into CRLF.
TEST(CutFile, KeepsLinesUpToTheRecordType)
{
    TempTree tree;
    const QByteArray content = "\xEF\xBB\xBF"
                               "04595257|A000000|x\r\n04595257|0000000|y\n04595257|0000002|z\r\n"
                               "04595257|0000003|w\r\n04595257|0000004|v";
    const QString path = tree.write(QStringLiteral("p.K01"), content);
    bool found = false;
    EXPECT_EQ(CutFileAtRecordType(path, QStringLiteral("0000002"), &found), 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(readWholeFile(path),
              QByteArray("04595257|A000000|x\r\n04595257|0000000|y\r\n04595257|0000002|z\r\n"));
    // With no match all three remaining lines stay and count, so the result is 3 as before; only
    // found tells the two cases apart.
    EXPECT_EQ(CutFileAtRecordType(path, QStringLiteral("9999999"), &found), 3);
    EXPECT_FALSE(found);
    EXPECT_EQ(readWholeFile(path),
              QByteArray("04595257|A000000|x\r\n04595257|0000000|y\r\n04595257|0000002|z\r\n"));
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no copy left behind
}

TEST(CutFile, LeavesAFileThatIsNotUtf8AsItWas)
{
    TempTree tree;
    // The record type is found in the very line whose text breaks off inside a character. The file
    // must not be replaced before the text has proved valid, or data would be lost.
    const QByteArray content = "04595257|A000000|x\r\n04595257|0000002|\xE4\xB8\r\n04595257|0000003|w\r\n";
    const QString path = tree.write(QStringLiteral("p.K01"), content);
    EXPECT_THROW(CutFileAtRecordType(path, QStringLiteral("0000002")), EEncodingError);
    EXPECT_EQ(readWholeFile(path), content);
}

// Length counts characters, not bytes: the samples with 8 and 12 pass, those with 4 and 13 fail.
// Three kinds out of capitals, small letters, digits and symbols are needed, so "abcdef1!" passes
// and "ABCDEFG!" does not. Chinese characters add length but no kind.
TEST(LoginSupport, PasswordStrengthListsAndFormEscapes)
{
    const std::pair<const char *, bool> passwords[] = {
        {"Abcdefg1", true},  {"abcdefg1", false},     {"abcdef1!", true},
        {"ABCDEFG!", false}, {"Abcdefghijk1", true},  {"Abcdefghijkl1", false},
        {"Ab1!", false},     {"Ab1中文字元字", true}, {"中文字元字元字元", false},
    };
    for (const auto &[password, strong] : passwords)
        EXPECT_EQ(IsStrongPassword(QString::fromUtf8(password)), strong) << password;

    EXPECT_TRUE(IsStrInList(QStringLiteral("b"), {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(IsStrInList(QStringLiteral("B"), {QStringLiteral("a"), QStringLiteral("b")}));

    // In a form body "+" stands for a blank, and "&" and "=" separate fields, so Base64 text must
    // have them escaped to arrive unchanged. Its line breaks are kept as %0D%0A.
    EXPECT_EQ(EscapeFormValue(QStringLiteral("QUJD+/==\r\nREVG\r\n")),
              QStringLiteral("QUJD%2B%2F%3D%3D%0D%0AREVG%0D%0A"));
    EXPECT_EQ(EscapeFormValue(QStringLiteral("a%b&c=d")), QStringLiteral("a%25b%26c%3Dd"));
}
} // namespace
