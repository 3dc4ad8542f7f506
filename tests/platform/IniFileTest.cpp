/*
 * Exercises IniFile by writing exact bytes to test.ini, reading or changing them through the
 * class, and comparing the bytes that updateFile() puts back. Changes stay in memory until
 * updateFile(), so a test can look at the file on disk before and after a refused or failed save.
 * Most expectations concern what a rewrite must preserve: comments, order, line endings, encoding
 * and the spelling of names. The fixture gives each test its own temporary folder, so the same
 * file name can be used throughout.
 */
#include "IniFile.h"
#include "Exceptions.h"
#include "TempTree.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using plat::IniFile;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Creates or replaces test.ini and returns its path. The local QFile closes on return, so the
    // bytes are on disk before the IniFile built from that path reads them. EXPECT is used because
    // ASSERT cannot return from a function that yields a value.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("test.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QString path() const { return m_dir.filePath(QStringLiteral("test.ini")); }

    QTemporaryDir m_dir;
};
} // namespace

TEST_F(IniFileTest, ReadsNamesWithoutCaseAndValuesTrimmedAndDequoted)
{
    // Quotes go only as a matching outer pair: "a"b" becomes a"b, while "open has no closing quote
    // and keeps its first one. Blanks around a value are trimmed before that, so those inside the
    // quotes survive.
    IniFile ini(write("; leading comment\r\n"
                      "[Upload]\r\n"
                      "  Host  =  example.test  \r\n"
                      "Quoted=\" two blanks  \"\r\n"
                      "Single='x'\r\n"
                      "Half=\"open\r\n"
                      "Inner=\"a\"b\"\r\n"
                      "Empty=\r\n"
                      ";Commented=1\r\n"
                      "host=second\r\n"
                      "[upload]\r\n"
                      "Later=ignored\r\n"));
    struct Case
    {
        const char *section, *key, *value;
    } cases[] = {
        {"UPLOAD", "HOST", "example.test"}, {"upload", "quoted", " two blanks  "}, {"Upload", "Single", "x"},
        {"Upload", "Half", "\"open"},       {"Upload", "Inner", "a\"b"},           {"Upload", "Empty", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.readString(u(c.section), u(c.key), u("default")), u(c.value)) << c.key;
    // The raw read skips the dequoting, so the quotes and the blanks inside them come back as
    // stored.
    EXPECT_EQ(ini.readRawString(u("upload"), u("quoted")), u("\" two blanks  \""));
    // Comments are no keys; of two equal keys or sections the first counts.
    EXPECT_FALSE(ini.valueExists(u("Upload"), u(";Commented")));
    // Later stands under the second [upload], which is not merged into the first, so the default
    // is returned.
    EXPECT_EQ(ini.readString(u("Upload"), u("Later"), u("none")), u("none"));
    EXPECT_EQ(ini.readSections(), QStringList{u("Upload")});
    // Names come back in file order and in the file's spelling; the repeated "host" is not listed
    // again.
    EXPECT_EQ(ini.readSection(u("UPLOAD")),
              (QStringList{u("Host"), u("Quoted"), u("Single"), u("Half"), u("Inner"), u("Empty")}));
    EXPECT_EQ(ini.readString(u("Missing"), u("Host"), u("d")), u("d"));
}

TEST_F(IniFileTest, NumbersAndFlags)
{
    // A leading $ marks hexadecimal: $1F is 1*16 + 15 = 31. Blanks around a number do no harm, but
    // 12x is rejected as a whole and gives the default instead of 12.
    IniFile ini(write("[N]\nDec= 12 \nHex=$1F\nBad=12x\nZero=0\nTwo=2\n"));
    EXPECT_EQ(ini.readInteger(u("n"), u("dec"), -1), 12);
    EXPECT_EQ(ini.readInteger(u("N"), u("Hex"), -1), 31);
    EXPECT_EQ(ini.readInteger(u("N"), u("Bad"), -1), -1);
    EXPECT_EQ(ini.readInteger(u("N"), u("Missing"), 7), 7);
    EXPECT_FALSE(ini.readBool(u("N"), u("Zero"), true));
    // Any flag is read through its number here: 2 counts as true just as 1 would, and text that is
    // no number gives the default.
    EXPECT_TRUE(ini.readBool(u("N"), u("Two"), false));
    EXPECT_TRUE(ini.readBool(u("N"), u("Bad"), true));
}

TEST_F(IniFileTest, WritingKeepsCommentsBlankLinesAndOrder)
{
    IniFile ini(write("; settings\r\n"
                      "[SSL]\r\n"
                      "; proxy of the office\r\n"
                      "PROXY_IP = 10.0.0.1\r\n"
                      "PROXY_PORT=8080\r\n"
                      "\r\n"
                      "[Other]\r\n"
                      "A=1\r\n"));
    // The key is found without regard to case and keeps the file's spelling, PROXY_IP. Its line is
    // written anew, so the blanks around "=" disappear.
    ini.writeString(u("ssl"), u("proxy_ip"), u("10.0.0.2"));
    // A new key goes after the last key of its section and before the blank line, so the gap ahead
    // of [Other] stays where it was.
    ini.writeString(u("SSL"), u("Timeout"), u("30"));
    // An unknown section is added at the end, with a blank line before it.
    ini.writeInteger(u("New"), u("Count"), 3);
    ini.writeString(u("Other"), u("A"), u("1")); // unchanged: the line stays as it is
    ini.updateFile();
    const QByteArray expected = "; settings\r\n"
                                "[SSL]\r\n"
                                "; proxy of the office\r\n"
                                "PROXY_IP=10.0.0.2\r\n"
                                "PROXY_PORT=8080\r\n"
                                "Timeout=30\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "A=1\r\n"
                                "\r\n"
                                "[New]\r\n"
                                "Count=3\r\n";
    EXPECT_EQ(readWholeFile(path()), expected);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    IniFile ini(write("[A]\nx=1\ny=2\nX=3\n[B]\nz=1\n[a]\nw=1\n"));
    // Deleting takes out each key of that name in the section, here x=1 and X=3. Removing just the
    // first would bring the hidden duplicate to light as the new value.
    ini.deleteKey(u("a"), u("X"));
    ini.eraseSection(u("B"));
    EXPECT_EQ(ini.readSection(u("A")), QStringList{u("y")});
    // Erasing only the first [A] would make the second one, with w=1, readable in its place.
    ini.eraseSection(u("A")); // both sections of that name
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.writeString(u("C"), u("k"), u("v"));
    ini.updateFile();
    // A file of LF lines keeps LF.
    EXPECT_EQ(readWholeFile(path()), QByteArray("[C]\nk=v\n"));
}

TEST_F(IniFileTest, RefusesWhatTheFileCannotHold)
{
    // These texts would not survive a round trip: a line break splits the entry, "K=1" would read
    // back as key K, and ";K" as a comment. The refusal comes before any change in memory, which
    // is why the object still counts as unmodified afterwards.
    IniFile ini(path());
    EXPECT_THROW(ini.writeString(u("S"), u("K"), u("two\r\nlines")), Exception);
    EXPECT_THROW(ini.writeString(u("S]"), u("K"), u("v")), Exception);
    EXPECT_THROW(ini.writeString(u("S"), u("K=1"), u("v")), Exception);
    EXPECT_THROW(ini.writeString(u("S"), u(";K"), u("v")), Exception);
    EXPECT_THROW(ini.writeString(u("S"), u(" "), u("v")), Exception);
    EXPECT_FALSE(ini.isModified());
    ini.updateFile();
    EXPECT_FALSE(QFile::exists(path())); // nothing changed, nothing written
}

TEST_F(IniFileTest, AnsiFileStaysAnsiAndBomFileStaysUtf8)
{
    const QString office = u("臺北國稅局");
    // With no mark at the start, the bytes are taken as text in the ANSI code page. The added key
    // must be encoded the same way, or one file would hold two encodings.
    IniFile ansi(write(QByteArray("[S]\r\nName=") + plat::toAnsi(office) + "\r\n"));
    EXPECT_EQ(ansi.encoding(), IniFile::Encoding::Ansi);
    EXPECT_EQ(ansi.readString(u("S"), u("Name")), office);
    ansi.writeString(u("S"), u("Other"), u("中正區"));
    ansi.updateFile();
    EXPECT_EQ(readWholeFile(path()), QByteArray("[S]\r\nName=") + plat::toAnsi(office) +
                                         "\r\nOther=" + plat::toAnsi(u("中正區")) + "\r\n");

    IniFile utf8(write(QByteArray("\xEF\xBB\xBF[S]\r\nName=") + office.toUtf8() + "\r\n"));
    EXPECT_EQ(utf8.encoding(), IniFile::Encoding::Utf8);
    EXPECT_EQ(utf8.readString(u("s"), u("name")), office);
    utf8.writeString(u("S"), u("Name"), u("新北"));
    utf8.updateFile();
    EXPECT_EQ(readWholeFile(path()), QByteArray("\xEF\xBB\xBF[S]\r\nName=") + u("新北").toUtf8() + "\r\n");
}

// Regression: after the file's mark the decoder dropped a U+FEFF that began the text, so a
// rewrite lost that character.
TEST_F(IniFileTest, OnlyTheMarkOfTheFileIsSkipped)
{
    // The first three bytes are the file's mark and the next three are text in front of the
    // semicolon. Only the first group may be stripped on reading and put back on writing.
    IniFile ini(write("\xEF\xBB\xBF\xEF\xBB\xBF;note\r\n[S]\r\nA=1\r\n"));
    ini.writeString(u("S"), u("A"), u("2"));
    ini.updateFile();
    EXPECT_EQ(readWholeFile(path()), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF;note\r\n[S]\r\nA=2\r\n"));
}

TEST_F(IniFileTest, TextTheCodePageCannotHoldSwitchesToUtf8)
{
    IniFile ini(write("[S]\r\nA=1\r\n"));
    // U+1F600 lies outside the code page. The whole file moves to UTF-8 with a mark, since the
    // mark is what tells the next reader how to decode it.
    const QString text = u("x\U0001F600y");
    ini.writeString(u("S"), u("B"), text);
    ini.updateFile();
    EXPECT_TRUE(readWholeFile(path()).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(IniFile(path()).readString(u("S"), u("B")), text);
}

TEST_F(IniFileTest, UndecodableFileIsReadButNotOverwritten)
{
    // 0xFF is no character of the ANSI code page: writing the file back would lose it.
    const QByteArray original("[S]\r\nA=\xFF\xFF\r\n");
    IniFile ini(write(original));
    // Each undecodable byte still yields one character, so the value can be read with its length
    // intact.
    EXPECT_EQ(ini.readString(u("S"), u("A")).size(), 2);
    // The change is to another key, yet the save is refused, because a rewrite covers the whole
    // file, including the bytes that could not be decoded.
    ini.writeString(u("S"), u("B"), u("1"));
    EXPECT_THROW(ini.updateFile(), Exception);
    EXPECT_EQ(readWholeFile(path()), original);
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFile)
{
    const QByteArray original("[S]\r\nA=1\r\n");
    IniFile ini(write(original));
    // 4096 characters exceed the 1024-byte limit set below, so the new content cannot be written
    // in full.
    ini.writeString(u("S"), u("Long"), QString(4096, QLatin1Char('x')));
    // A file-size limit makes the write fail even for the superuser.
    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns
    // into an ordinary write error that updateFile() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights. The limit
    // holds for the whole process and is restored before the checks.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(ini.updateFile(), Exception);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readWholeFile(path()), original);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("test.ini")});
    // The change is still pending after the failure, so a later updateFile() can try again.
    EXPECT_TRUE(ini.isModified());
}

TEST_F(IniFileTest, MissingFileIsEmptyAndAFolderIsRefused)
{
    IniFile ini(path());
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.writeBool(u("Flags"), u("On"), true);
    // With no existing lines to copy the ending from, the new file gets CRLF.
    ini.updateFile();
    EXPECT_EQ(readWholeFile(path()), QByteArray("[Flags]\r\nOn=1\r\n"));
    EXPECT_THROW(IniFile{m_dir.path()}, Exception);
}
