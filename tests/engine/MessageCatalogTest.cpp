/*
 * Exercises a message catalogue that maps IDs to texts, through its CSV loaders and writer, its
 * lookups and its links to other catalogues. The tests fill a catalogue from a fixture, from a
 * temporary file or by direct calls, then read it back with GetMsg, which ignores case and outer
 * blanks in the ID. Saved files are compared byte by byte, so quoting, encoding and line breaks
 * are fixed as well as the texts.
 */
#include "Exceptions.h"
#include "QuendraMessages.h"
#include "TempTree.h"

#include "UtilityTestSupport.h"

#include <gtest/gtest.h>

namespace {
QString fixture()
{
    return fixturePath(QStringLiteral("utilities/catalogue.csv"));
}

TEST(MessageCatalog, LoadsRowsMergingIdsWithoutRegardToCase)
{
    TMessagesManager catalog;
    catalog.LoadFromCSVFile(fixture());
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("TAXE01")), QStringLiteral("資料夾錯誤"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral(" jclass ")), QStringLiteral("K01TraceViewer"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("Multi")), QStringLiteral("first line\r\nsecond, with a comma"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("lineBreak")), QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("quoted")), QStringLiteral("He said \"yes\""));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("lonely")), QString()); // a row of one column is no entry
    // Counts entries, not rows: rows whose IDs differ at most in case are merged into one entry,
    // with their texts joined by CR LF.
    EXPECT_EQ(catalog.MsgItems().Count(), 7);
}

TEST(MessageCatalog, WriteAndReadBackKeepsQuotesCommasAndLines)
{
    TempTree tree;
    TMessagesManager catalog;
    const QString tricky = QStringLiteral("He said \"yes\", then \",\" and 'so'");
    catalog.SetMsgText(QStringLiteral("Q1"), tricky);
    catalog.SetMsgText(QStringLiteral("TWO"), QStringLiteral("line one\r\n\"line\" two"));
    const QString path = tree.root() + QStringLiteral("/k01.csv");
    catalog.SaveToCSVFile(path, TTextEncoding::UTF8, false);
    // The writer makes one row for each line of a text and repeats the ID, so "TWO" takes two
    // rows. Quotes inside a value are doubled. Loading merges the rows again, which restores the
    // line break.
    EXPECT_EQ(readWholeFile(path), QByteArray("\"Q1\",\"He said \"\"yes\"\", then \"\",\"\" and 'so'\"\r\n"
                                              "\"TWO\",\"line one\"\r\n"
                                              "\"TWO\",\"\"\"line\"\" two\"\r\n"));
    TMessagesManager reread;
    // The file was saved without a mark, so the encoding is passed explicitly here.
    reread.LoadFromCSVFile(path, TTextEncoding::UTF8);
    // The reader turns an apostrophe into a double quote; everything else survives.
    EXPECT_EQ(reread.GetMsg(QStringLiteral("Q1")), QStringLiteral("He said \"yes\", then \",\" and \"so\""));
    EXPECT_EQ(reread.GetMsg(QStringLiteral("TWO")), QStringLiteral("line one\r\n\"line\" two"));
}

TEST(MessageCatalog, WriterEncodingAndMark)
{
    TempTree tree;
    TMessagesManager catalog;
    catalog.SetMsgText(QStringLiteral("A"), QStringLiteral("中"));
    const QString path = tree.root() + QStringLiteral("/out.csv");
    catalog.SaveToCSVFile(path);
    EXPECT_EQ(readWholeFile(path), QByteArray("\"A\",\"\xA4\xA4\"\r\n")); // the ANSI code page, no mark
    // Overwrites the same path, so the bytes compared next also show that nothing of the first
    // save remains.
    catalog.SaveToCSVFile(path, TTextEncoding::UTF8, true);
    EXPECT_EQ(readWholeFile(path), QByteArray("\xEF\xBB\xBF\"A\",\"\xE4\xB8\xAD\"\r\n"));
    TMessagesManager reread;
    // No encoding is passed: the byte order mark is there to be recognised, and the text comes
    // back intact.
    reread.LoadFromCSVFile(path);
    EXPECT_EQ(reread.GetMsg(QStringLiteral("a")), QStringLiteral("中"));
}

TEST(MessageCatalog, FormattedLookupsAndTheHook)
{
    TMessagesManager catalog;
    catalog.LoadFromCSVFile(fixture());
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("TAXE0101"), {QStringLiteral("/srv/k01")}),
              QStringLiteral("無法建立資料夾 /srv/k01"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("TAXE0101")), QStringLiteral("無法建立資料夾 %s"));
    // An empty argument list still asks for formatting, so the %s without a value raises. The call
    // above has no list and returns the text as stored.
    EXPECT_THROW(catalog.GetMsg(QStringLiteral("TAXE0101"), {}), EConvertError);
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("NOPE")), QString());

    QString seenId;
    // The hook receives the ID already trimmed and the text found, which is empty for an unknown
    // ID, and it answers through out.
    catalog.SetOnGetMsg([&](TMessagesManager *, const QString &id, const QString &text,
                            std::initializer_list<plat::FormatArg>, QString &out) {
        seenId = id;
        if (text.isEmpty())
            out = QStringLiteral("supplied");
    });
    EXPECT_EQ(catalog.GetMsg(QStringLiteral(" NOPE ")), QStringLiteral("supplied"));
    EXPECT_EQ(seenId, QStringLiteral("NOPE"));
    // The hook is still set and would supply a text, yet the unknown ID must raise once this is
    // on.
    catalog.SetRaiseExceptionIfNotFound(true);
    try {
        catalog.GetMsg(QStringLiteral("NOPE"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("訊息MsgID=\"NOPE\"不存在."));
    }
}

TEST(MessageCatalog, ForwardingAndItsCycleCheck)
{
    // Lives on the heap so that it can be deleted below while front still forwards to it.
    auto *back = new TMessagesManager;
    TMessagesManager front;
    back->SetMsgText(QStringLiteral("X"), QStringLiteral("from back %d"));
    int frontHook = 0;
    front.SetOnGetMsg([&](TMessagesManager *, const QString &, const QString &,
                          std::initializer_list<plat::FormatArg>, QString &) { ++frontHook; });
    front.SetMsgForward(back);
    EXPECT_EQ(front.GetMsg(QStringLiteral("x"), {plat::fmtArg(7)}), QStringLiteral("from back 7"));
    // The text came from back, and the hook of front is not called for a forwarded lookup.
    EXPECT_EQ(frontHook, 0);
    try {
        // front already forwards to back, so this link would close a loop in which a lookup might
        // never end. It is refused, and back is left without a forward.
        back->SetMsgForward(&front);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不可指定已經在MsgForward列表內的元件."));
    }
    EXPECT_EQ(back->MsgForward(), nullptr);
    EXPECT_THROW(front.SetMsgForward(&front), Exception);
    // The refused link to itself must not disturb the forward that was set before.
    EXPECT_EQ(front.MsgForward(), back);
    delete back; // a freed catalogue is no longer forwarded to
    EXPECT_EQ(front.MsgForward(), nullptr);
    EXPECT_EQ(front.GetMsg(QStringLiteral("X")), QString());
}

TEST(MessageCatalog, ItemIdsAreUniqueAndSecondLoaderJoinsCells)
{
    TempTree tree;
    TMessagesManager catalog;
    TMessageItem *a = catalog.MsgItems().AddItem(QStringLiteral(" a "), QStringLiteral("x"));
    catalog.MsgItems().AddItem(QStringLiteral("B"), QStringLiteral("y"));
    // AddItem trims the ID but keeps its case, while SetMsgID below also turns it into upper case
    // (" c " becomes "C").
    EXPECT_EQ(a->MsgID(), QStringLiteral("a"));
    try {
        // "b" clashes with the existing "B", because uniqueness ignores case.
        a->SetMsgID(QStringLiteral("b"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("MsgID=\"b\"已經存在."));
    }
    a->SetMsgID(QStringLiteral(" c "));
    EXPECT_EQ(a->MsgID(), QStringLiteral("C"));
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("c")), QStringLiteral("x"));
    // After the rename the old ID must no longer find the entry.
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("a")), QString());

    const QString path = tree.write(QStringLiteral("new.csv"), " K1 , one , two \r\nK1,three\\n\r\nsolo\r\n");
    catalog.LoadFromNewCSVFile(path);
    // This loader trims the cells after the ID and joins them with commas, then joins rows of one
    // ID by CR LF. The backslash and "n" in the file stay two characters and do not become a line
    // break.
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("k1")), QStringLiteral("one,two\r\nthree\\n"));
    catalog.Clear();
    EXPECT_EQ(catalog.MsgItems().Count(), 0);
    EXPECT_EQ(catalog.GetMsg(QStringLiteral("B")), QString());
}
} // namespace
