#include "RecordStream.h"
#include "EngineModes.h"
#include "Exceptions.h"
#include "ModeScope.h"
#include "TestHelpers.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sets ParsingMode for the scope; record streams take their storage from it when created.
class Stream
{
public:
    explicit Stream(const QByteArray &bytes = {})
    {
        // Must come before open, since QBuffer ignores setData while it is open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadWrite);
    }
    QByteArray bytes() const { return buffer.data(); }
    QBuffer buffer;
};

// Needs the browse state, because Append is refused while another edit is pending.
void PostText(TRecordStream &rs, const QString &text)
{
    rs.Append();
    rs.SetRecordData(text.toUtf8());
    rs.Post();
}

// Accepts ERecordStreamError alone; another exception type escapes and fails the test, and so does
// the absence of an error.
void ExpectError(const std::function<void()> &action, const QString &text)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected " << text.toStdString();
    } catch (const ERecordStreamError &e) {
        EXPECT_EQ(e.message(), text);
    }
}

// Complete texts, so that a refusal for the wrong reason is noticed.
const QString ErrReadOnly = u("RecordStream錯誤: ReadOnly屬性被設定, 不允許刪除、修改或新增.");
const QString ErrNotBrowse = u("RecordStream錯誤: State不是在dsBrowse中.");
const QString ErrNotInactive = u("RecordStream錯誤: State不是在dsInactive中.");
const QString ErrFormat = u("RecordStream錯誤: 檔案格式錯誤.");
} // namespace

TEST(PosList, KeepsDistinctPositionsInOrder)
{
    TPosList list;
    // Added out of order and with 30 twice; the list becomes 10, 30, 50.
    for (qint64 p : {50, 10, 30, 30})
        list.Add(p);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItems(0), 10);
    EXPECT_EQ(list.GetItems(2), 50);
    EXPECT_EQ(list.GetItems(3), -1);
    int at = 0;
    EXPECT_TRUE(list.SearchNearPos(30, at));
    EXPECT_EQ(at, 1);
    // On a miss the index is that of the nearest smaller position: 40 gives 1, where 30 stands,
    // and 5 gives -1 because nothing is smaller.
    EXPECT_FALSE(list.SearchNearPos(40, at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(list.SearchNearPos(5, at));
    EXPECT_EQ(at, -1);
    // An index out of range is ignored. Deleting index 0 then removes 10 and leaves 30 and 50, of
    // which only 30 is below 31.
    list.Delete(7);
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(10), -1);
    EXPECT_EQ(list.CountBelow(31), 1);
}

TEST(RecordStream, EmptyStreamBrowsesWithoutRecords)
{
    Stream stream;
    TRecordStream rs;
    rs.SetRecordSize(3);
    rs.SetDataStream(&stream.buffer);
    EXPECT_EQ(rs.State(), dsBrowse);
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(rs.RecNo(), -1);
    // Attaching sets neither flag, even with no records; Eof appears only after a move has been
    // tried.
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    rs.Next();
    EXPECT_TRUE(rs.Eof());
}

// One walk through the cursor and editing rules, step by step.
TEST(RecordStream, CursorAndEditingStateMachine)
{
    Stream stream("aaabbbccc");
    TRecordStream rs;
    rs.SetRecordSize(3);
    // Each step starts from the state the previous one left, so steps cannot be reordered or
    // removed alone. The flags tell how the cursor got where it is, not just where it stands:
    // Prior arriving at record 0 sets Bof, while First arriving there does not.
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int recNo;
        bool bof, eof;
        TDataSetState state;
        const char *current;
    } steps[] = {
        {"attach", [&] { rs.SetDataStream(&stream.buffer); }, 0, false, false, dsBrowse, "aaa"},
        {"next", [&] { rs.Next(); }, 1, false, false, dsBrowse, "bbb"},
        {"next", [&] { rs.Next(); }, 2, false, false, dsBrowse, "ccc"},
        {"next on the last", [&] { rs.Next(); }, 2, false, true, dsBrowse, "ccc"},
        {"prior", [&] { rs.Prior(); }, 1, false, false, dsBrowse, "bbb"},
        {"prior to 0", [&] { rs.Prior(); }, 0, true, false, dsBrowse, "aaa"},
        {"prior before 0", [&] { rs.Prior(); }, 0, true, false, dsBrowse, "aaa"},
        {"last", [&] { rs.Last(); }, 2, false, false, dsBrowse, "ccc"},
        {"past the end", [&] { rs.SetRecNo(7); }, 2, false, true, dsBrowse, "ccc"},
        {"first", [&] { rs.First(); }, 0, false, false, dsBrowse, "aaa"},
        {"append", [&] { rs.Append(); }, 0, false, false, dsInsert, "   "},
        {"move while inserting is ignored", [&] { rs.Next(); }, 0, false, false, dsInsert, "   "},
        {"cancel", [&] { rs.Cancel(); }, 0, false, false, dsBrowse, "aaa"},
        {"edit", [&] { rs.Edit(); }, 0, false, false, dsEdit, "aaa"},
        {"post the edit",
         [&] {
             // Posting an edit on record 0 leaves Bof set, although it was clear during the edit.
             rs.SetRecordData("AAA");
             rs.Post();
         },
         0, true, false, dsBrowse, "AAA"},
        {"append on the last, post",
         [&] {
             // The cursor stays on 2 while the current text is the new record ddd, which is number
             // 3. The next step therefore deletes ccc, not ddd, and ddd moves down to 2.
             rs.Last();
             PostText(rs, u("ddd"));
         },
         2, false, false, dsBrowse, "ddd"},
        {"delete in the middle", [&] { rs.Delete(); }, 2, false, false, dsBrowse, "ddd"},
        {"delete the last", [&] { rs.Delete(); }, 1, false, true, dsBrowse, "bbb"},
        {"clear", [&] { rs.Clear(); }, -1, true, true, dsBrowse, "bbb"},
        {"three posts leave the cursor",
         [&] {
             // After Clear the cursor is at -1 and posting does not move it, though the current
             // text follows the last post. The step after this one moves it to record 0.
             for (const char *t : {"xxx", "yyy", "zzz"})
                 PostText(rs, u(t));
         },
         -1, false, false, dsBrowse, "zzz"},
        {"move to -1", [&] { rs.SetRecNo(-1); }, 0, true, false, dsBrowse, "xxx"},
    };
    for (const Step &step : steps) {
        step.act();
        // Names the step in a failure message, as all steps share the checks below.
        SCOPED_TRACE(step.what);
        EXPECT_EQ(rs.RecNo(), step.recNo);
        EXPECT_EQ(rs.Bof(), step.bof);
        EXPECT_EQ(rs.Eof(), step.eof);
        EXPECT_EQ(rs.State(), step.state);
        EXPECT_EQ(rs.CurrentRecordStr(), u(step.current));
        EXPECT_EQ(rs.RecordData(), QByteArray(step.current));
    }
    // Clear removed the earlier records from the stream, so just the three later posts remain.
    EXPECT_EQ(stream.bytes(), QByteArray("xxxyyyzzz"));
    EXPECT_EQ(rs.RecordCount(), 3);
}

TEST(RecordStream, DeletingTheOnlyRecordLeavesNone)
{
    Stream stream("abc");
    TRecordStream rs;
    rs.SetRecordSize(3);
    rs.SetDataStream(&stream.buffer);
    rs.Delete();
    EXPECT_EQ(rs.RecordCount(), 0);
    // With no record left the current text is blanks of the record width, not an empty string.
    EXPECT_EQ(rs.CurrentRecordStr(), u("   "));
    EXPECT_TRUE(stream.bytes().isEmpty());
}

// Regression: a record's leading U+FEFF vanished when the record was set.
TEST(RecordStream, ARecordKeepsALeadingFeff)
{
    Stream stream("abc");
    TRecordStream rs;
    rs.SetRecordSize(3);
    rs.SetDataStream(&stream.buffer);
    rs.Edit();
    rs.SetRecordData("\xEF\xBB\xBF"
                     "xy");
    EXPECT_EQ(rs.CurrentRecordStr(), QChar(0xFEFF) + u("xy"));
    rs.Cancel();
}

TEST(RecordStream, BatchPostingRewritesOnlyAtTheBound)
{
    Stream stream;
    TRecordStream rs;
    rs.SetRecordSize(2);
    rs.SetDataStream(&stream.buffer);
    rs.SetbatchPost(true);
    // The first post is written at once. The second empties the stream, which stays empty until
    // post 40001 passes the bound and writes all the records, 80002 bytes.
    rs.SetboundCountForceWrite(40000);
    for (int i = 1; i <= 40001; ++i) {
        PostText(rs, u("ab"));
        if (i == 1) {
            EXPECT_EQ(stream.bytes().size(), 2);
        }
        if (i == 2 || i == 40000) {
            EXPECT_TRUE(stream.bytes().isEmpty()) << i;
        }
    }
    EXPECT_EQ(stream.bytes().size(), 2 * 40001);
    PostText(rs, u("cd"));
    // The record after the bound waits again, so a caller has to flush at the end to have the last
    // records in the stream.
    rs.FlushBatchPost();
    EXPECT_EQ(stream.bytes().size(), 2 * 40002);
    EXPECT_TRUE(stream.bytes().endsWith("abcd"));
}

TEST(RecordStream, BatchBoundOfOneWritesOnlyOnFlush)
{
    Stream stream;
    TRecordStream rs;
    rs.SetRecordSize(2);
    rs.SetDataStream(&stream.buffer);
    rs.SetbatchPost(true);
    rs.SetboundCountForceWrite(0); // below 1 counts as 1
    EXPECT_EQ(rs.boundCountForceWrite(), 1);
    for (const char *t : {"ab", "cd", "ef"})
        PostText(rs, u(t));
    // With a bound of 1 three posts reach the stream only through the flush, unlike the larger
    // bound above, where the first is written at once.
    EXPECT_TRUE(stream.bytes().isEmpty());
    rs.FlushBatchPost();
    EXPECT_EQ(stream.bytes(), QByteArray("abcdef"));
}

// The flush writes the records as they are: an edited record once, a deleted one not at all,
// and a single posted record also after the flush that followed its own post.
TEST(RecordStream, BatchFlushWritesTheRecordsAsTheyAre)
{
    Stream stream("aabbcc");
    TRecordStream rs;
    rs.SetRecordSize(2);
    rs.SetDataStream(&stream.buffer);
    rs.SetbatchPost(true);
    rs.SetboundCountForceWrite(40000);
    // Record 0 becomes AA and bb is deleted, so the flush has to rewrite the whole stream: aabbcc
    // turns into AAcc.
    rs.Edit();
    rs.SetCurrentRecordStr(u("AA"));
    rs.Post();
    rs.Next();
    rs.Delete();
    rs.FlushBatchPost();
    EXPECT_EQ(stream.bytes(), QByteArray("AAcc"));

    Stream single;
    TRecordStream one;
    one.SetRecordSize(2);
    one.SetDataStream(&single.buffer);
    one.SetbatchPost(true);
    one.SetboundCountForceWrite(40000);
    // This post has already been written when the flush comes, and the flush must not write it a
    // second time.
    PostText(one, u("zz"));
    one.FlushBatchPost();
    EXPECT_EQ(single.bytes(), QByteArray("zz"));
}

TEST(RecordStream, FixedWidthWriteOutFollowsTheFirstRecord)
{
    Stream stream;
    TRecordStream rs;
    rs.SetRecordSize(5);
    rs.SetDataStream(&stream.buffer);
    // The width of 5 includes the line end. The shorter record is filled up before its line end,
    // so "de" becomes "de ", and the line ends stay aligned.
    PostText(rs, u("abc\r\n"));
    PostText(rs, u("de\r\n"));
    EXPECT_EQ(stream.bytes(), QByteArray("abc\r\nde \r\n"));
    // A longer record is cut to the first one's width instead of shifting all that follow.
    rs.Append();
    rs.SetCurrentRecordStr(u("fghijk"));
    rs.Post();
    EXPECT_EQ(stream.bytes(), QByteArray("abc\r\nde \r\nfgh\r\n"));
}

TEST(RecordStream, ReadingCutsRecordsByWidth)
{
    // Widths count characters, not bytes: the three Chinese characters take nine bytes but make
    // one record of size 3, and the byte-order mark before them is dropped. A shorter rest such as
    // the g of abcdefg is kept as a record.
    struct Case
    {
        QByteArray stream;
        quint32 size;
        QStringList records;
    } cases[] = {
        {"abcde\r\n", 5, {u("abcde")}}, // exactly RecordSize + 2: the line end is dropped
        {"abcdefg", 3, {u("abc"), u("def"), u("g")}},
        {"\xEF\xBB\xBF臺北市", 3, {u("臺北市")}},
        {"ab", 2, {u("ab")}},
    };
    for (const Case &c : cases) {
        Stream stream(c.stream);
        TRecordStream rs;
        rs.SetRecordSize(c.size);
        rs.SetDataStream(&stream.buffer);
        QStringList records;
        for (int i = 0; i < rs.RecordCount(); ++i) {
            rs.SetRecNo(i);
            records.append(rs.CurrentRecordStr());
        }
        EXPECT_EQ(records, c.records) << c.stream.toStdString();
    }
}

TEST(RecordStream, LineModeIsReadOnlyAndWritesItsMarkOnlyInModeOne)
{
    TRecordStream rs;
    // Line mode brings read-only with it, which is why Append and Delete are refused below.
    rs.SetTextLineMode(true);
    EXPECT_TRUE(rs.ReadOnly());
    // The literal is split because a hex escape would otherwise take in the f of first. The lines
    // end in CRLF, in LF and at the end of the data, and all three count.
    Stream stream("\xEF\xBB\xBF"
                  "first\r\nsecond\nthird");
    rs.SetDataStream(&stream.buffer);
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.CurrentRecordStr(), u("first"));
    ExpectError([&] { rs.Append(); }, ErrReadOnly);
    ExpectError([&] { rs.Delete(); }, ErrReadOnly);
    rs.SetRecordSize(1); // ignored while active
    EXPECT_EQ(rs.RecordSize(), 0u);

    const QByteArray lines("first\r\nsecond\r\nthird\r\n");
    {
        // Mode 1 must be set before the record stream is created; the end of the block restores
        // the previous mode for the second half.
        ModeScope mode(1);
        TRecordStream marked;
        marked.SetRecordSize(1);
        marked.SetTextLineMode(true);
        Stream out(lines);
        marked.SetDataStream(&out.buffer);
        // The flush rewrites the text even though line mode refuses edits, and in mode 1 it puts a
        // byte-order mark in front.
        marked.FlushBatchPost();
        EXPECT_EQ(out.bytes(), QByteArray("\xEF\xBB\xBF") + lines);
    }
    TRecordStream plain;
    plain.SetRecordSize(1);
    plain.SetTextLineMode(true);
    Stream out(lines);
    plain.SetDataStream(&out.buffer);
    plain.FlushBatchPost();
    EXPECT_EQ(out.bytes(), lines);
    // Detached first, since ReadOnly can be changed only while inactive. Giving up read-only also
    // ends line mode, which depends on it.
    plain.SetDataStream(nullptr);
    plain.SetReadOnly(false);
    EXPECT_FALSE(plain.TextLineMode());
}

TEST(RecordStream, RefusalsLeaveTheStateAsItWas)
{
    Stream first("abc");
    Stream second("def");
    TRecordStream rs;
    rs.SetRecordSize(3);
    rs.SetDataStream(&first.buffer);
    // The refusal must come before anything is changed: the first stream stays attached with its
    // record readable.
    ExpectError([&] { rs.SetDataStream(&second.buffer); }, ErrNotInactive);
    EXPECT_EQ(rs.DataStream(), &first.buffer);
    EXPECT_EQ(rs.CurrentRecordStr(), u("abc"));
    ExpectError([&] { rs.SetReadOnly(true); }, ErrNotInactive);
    ExpectError([&] { rs.SetTextLineMode(true); }, ErrNotInactive);
    rs.Edit();
    ExpectError([&] { rs.Append(); }, ErrNotBrowse);
    ExpectError([&] { rs.Delete(); }, ErrNotBrowse);
    // Detaching is refused too, so a pending edit is not lost silently; Cancel or Post has to come
    // first.
    ExpectError([&] { rs.SetDataStream(nullptr); }, ErrNotBrowse);
    EXPECT_EQ(rs.State(), dsEdit);
    rs.Cancel();
    rs.SetDataStream(nullptr);
    EXPECT_EQ(rs.State(), dsInactive);
    // Without a stream both flags are true, unlike an empty stream in browse state, where both
    // start false.
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecNo(), -1);
    EXPECT_EQ(rs.RecordCount(), 0);
}

TEST(RecordStream, AttachRefusesForeignText)
{
    TRecordStream rs;
    rs.SetRecordSize(2);
    // Begins with the UTF-16 byte-order mark, which is refused as a format error.
    Stream utf16("\xFF\xFE"
                 "a\0b\0");
    ExpectError([&] { rs.SetDataStream(&utf16.buffer); }, ErrFormat);
    // C3 opens a two-byte UTF-8 sequence that never ends. The same object is used again here, as a
    // failed attach leaves it inactive with no stream.
    Stream broken("a\xC3");
    EXPECT_THROW(rs.SetDataStream(&broken.buffer), EEncodingError);
    EXPECT_EQ(rs.State(), dsInactive);
    EXPECT_EQ(rs.DataStream(), nullptr);
}

TEST(RecordStream, PostEndsInBrowseAfterAFailedWrite)
{
    // A read-only buffer can be attached and edited in memory, but the write in Post fails.
    QBuffer readOnly;
    readOnly.setData("abc");
    readOnly.open(QIODevice::ReadOnly);
    TRecordStream rs;
    rs.SetRecordSize(3);
    rs.SetDataStream(&readOnly);
    rs.Edit();
    rs.SetCurrentRecordStr(u("xyz"));
    EXPECT_THROW(rs.Post(), ERecordStreamError);
    // The edit is over despite the exception, so the object does not stay stuck in dsEdit, where
    // moves and detaching are refused.
    EXPECT_EQ(rs.State(), dsBrowse);
}

// ---------------------------------------------------------------------------------------------
// Byte storage

TEST(RecordStreamBytes, DeleteMarksAndPack)
{
    ModeScope mode(0);
    Stream stream;
    TRecordStream rs;
    // The rest of the test holds for byte storage only, so it stops here if the mode did not take
    // effect.
    ASSERT_FALSE(rs.CharStorage());
    rs.SetRecordSize(4);
    rs.SetDataStream(&stream.buffer);
    for (const char *record : {"AAAA", "BBBB", "CCCC"}) {
        rs.Append();
        rs.SetRecordData(record);
        rs.Post();
    }
    EXPECT_EQ(stream.bytes(), QByteArray("AAAABBBBCCCC"));
    ASSERT_EQ(rs.RecordCount(), 3);
    rs.SetRecNo(1);
    rs.Delete();
    // Delete only marks the record: the count drops to 2 and CCCC takes number 1, though its bytes
    // still start at offset 8.
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.RecordData(), QByteArray("CCCC"));
    // Moves away and back, so the record is read again by its number and the deleted one must be
    // skipped.
    rs.SetRecNo(0);
    rs.SetRecNo(1);
    EXPECT_EQ(rs.RecordData(), QByteArray("CCCC"));
    EXPECT_EQ(stream.bytes().size(), 12); // the bytes stay until Pack
    // Removes the marked bytes, 12 down to 8. The cursor keeps its number and its record, although
    // that record has moved to offset 4.
    rs.Pack();
    EXPECT_EQ(stream.bytes(), QByteArray("AAAACCCC"));
    EXPECT_EQ(rs.RecNo(), 1);
    EXPECT_EQ(rs.RecordData(), QByteArray("CCCC"));
    rs.Append();
    ExpectError([&] { rs.SetRecNo(0); }, ErrNotBrowse); // byte storage refuses the move
    rs.Cancel();
}

TEST(RecordStreamBytes, WideFormatCarriesItsMark)
{
    ModeScope mode(0);
    TRecordStream rs;
    rs.SetRecordSize(4);
    rs.SetWideCharFormat(true);
    // Records start behind the two bytes of the mark.
    EXPECT_EQ(rs.BeginPos(), 2);
    Stream stream;
    rs.SetDataStream(&stream.buffer);
    rs.Append();
    // The length is given because the data contains zero bytes, at which a plain literal would
    // end.
    rs.SetRecordData(QByteArray("a\0b\0", 4));
    rs.Post();
    EXPECT_EQ(stream.bytes(), QByteArray("\xFF\xFE"
                                         "a\0b\0",
                                         6));
    // The mark is not counted: 6 bytes less 2 are one record of 4.
    EXPECT_EQ(rs.RecordCount(), 1);

    TRecordStream other;
    other.SetRecordSize(4);
    other.SetWideCharFormat(true);
    // Wide format requires the mark on a stream that already has content, whereas the empty stream
    // above got one with its first post.
    Stream unmarked("abcd");
    ExpectError([&] { other.SetDataStream(&unmarked.buffer); }, ErrFormat);
}

TEST(RecordStreamBytes, LineStarts)
{
    ModeScope mode(0);
    TRecordStream rs;
    rs.SetRecordSize(4);
    rs.SetTextLineMode(true);
    // The blank line yields no record, and the byte 0x1A ends the text, so zz is not one either.
    // That leaves ab and cd.
    Stream stream("ab\r\n\r\ncd\n\x1A"
                  "zz");
    rs.SetDataStream(&stream.buffer);
    ASSERT_EQ(rs.RecordCount(), 2);
    rs.SetRecNo(1);
    EXPECT_EQ(rs.RecNo(), 1);
    EXPECT_TRUE(rs.RecordData().startsWith("cd"));
}
