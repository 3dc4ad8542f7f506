#include "DialogTestSupport.h"

#include "BaseLib.h"
#include "DialogKit.h"
#include "ErrorDia.h"
#include "LongText.h"
#include "RptVeriErrLst.h"
#include "ScriptedPresenter.h"
#include "TAXCom.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Two plain spaces, 92 equal signs and one full-width space. The trailing space is invisible here
// but takes part in each comparison.
const QString kSeparator = u"  "_s + QString(92, QLatin1Char('=')) + u"　"_s;

// The list as the window must show it, line by line, for business number 12345675 and the
// fixed day 2026-05-20.
QStringList ExpectedList(const QString &kindTitle, const QStringList &body, int count)
{
    // The first entry is empty, so the joined text begins with a bare CR LF. Years count from
    // 1911: 2026 - 1911 = 115, hence 115/05/20.
    QStringList lines{
        QString(),
        u"　"_s + Sp(42) + u"１１４年度營利事業投資人明細及分配盈餘媒體申報審核異常清單"_s,
        u"　"_s + Sp(36) + kindTitle,
        u"　媒申檔案：12345675.K01"_s + Sp(89) + u"版本：1.05 1140523"_s,
        u"　　　　　　"_s + Sp(63) + u"列印日期：115/05/20"_s,
        u"  統一編號： 12345675"_s,
        kSeparator,
        u"　錯誤代號　　錯誤原因"_s,
        u"　　　　　　　檔案資料內容"_s,
        kSeparator,
    };
    // The body goes in unchanged between heading and total. The count is a separate argument and
    // is not derived from the number of body lines.
    lines << body;
    lines
        << kSeparator << Sp(14) + u"合計錯誤項目： "_s + QString::number(count) << kSeparator
        << Sp(10) +
               u"貴公司所申報之１１４年度營利事業投資人明細及分配盈餘媒體申報檔案，經審核結果發現上述錯誤，請釐正之後，再重新執行本項審核系統。"_s;
    return lines;
}

struct KindCase
{
    const char *kind;
    const char16_t *title;
};

// GoogleTest finds this overload through the namespace of KindCase and uses it to name the failing
// case by its kind instead of dumping the struct's bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << "kind \"" << c.kind << '"';
}

class ErrorListKind : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(ErrorListKind, HeadingBodyAndCountAsTheWindowShowsThem)
{
    DialogEnv env;
    // The body as the error list composes it: lines ended by a lone CR, details by CR LF.
    const QString body = u" 《1304》   錯誤一\r第3行\r\n\r 《1309》   錯誤二\r第9行\r"_s;
    const QString list = BuildErrorList(body, QString::fromLatin1(GetParam().kind), 2);
    EXPECT_EQ(list,
              CrLfLines(ExpectedList(
                  QString::fromUtf16(GetParam().title),
                  {u" 《1304》   錯誤一"_s, u"第3行"_s, QString(), u" 《1309》   錯誤二"_s, u"第9行"_s}, 2)));
}

// Only "1" selects the first title. "9" and the empty kind show that other values fall through to
// the same title as "2".
INSTANTIATE_TEST_SUITE_P(Kinds, ErrorListKind,
                         ::testing::Values(KindCase{"1", u"【﹝一﹞資料格式錯誤】"},
                                           KindCase{"2", u"【﹝二﹞資料內容錯誤】"},
                                           KindCase{"9", u"【﹝二﹞資料內容錯誤】"},
                                           KindCase{"", u"【﹝二﹞資料內容錯誤】"}));

TEST(ErrorList, AnEmptyBodyStillHasHeadingSeparatorsAndTheCountPassed)
{
    DialogEnv env;
    EXPECT_EQ(BuildErrorList(QString(), u"2"_s, 7),
              CrLfLines(ExpectedList(u"【﹝二﹞資料內容錯誤】"_s, {}, 7)));
}

TEST(ErrorList, ShowErrorListPutsTheWholeListIntoTheReadOnlyWindow)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // The callback runs inside ShowErrorList, so it has to be registered before that call. The
    // cast is unchecked and relies on the error window being the dialog that is opened.
    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        // Markup in the body must appear literally, not as bold text. The body has no closing CR
        // and still makes one full line.
        EXPECT_EQ(w->MemoLinesOf(), ExpectedList(u"【﹝一﹞資料格式錯誤】"_s, {u"<b>12345675</b>"_s}, 1));
        EXPECT_TRUE(w->Memo1()->isReadOnly());
        EXPECT_EQ(w->windowTitle(), u"【 錯   誤   清   單 】ErrorList "_s);
        return ExecWith(w, [w] { QTest::mouseClick(w->BitBtn2(), Qt::LeftButton); });
    });
    ShowErrorList(u"<b>12345675</b>"_s, u"1"_s, 1);
    FreeErrorDialog();
}

struct LayoutCase
{
    int clientWidth, screenWidth;
    TErrorListButtonGeometry expected;
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.clientWidth << " on " << c.screenWidth;
}

class ErrorListButtons : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ErrorListButtons, FixedUpToTheLimitThenThirds)
{
    const LayoutCase c = GetParam();
    const TErrorListButtonGeometry g = ErrorListButtonLayout(c.clientWidth, c.screenWidth);
    // Tying the fields by name compares all six in one assertion and keeps the check independent
    // of the order in which the struct declares them.
    EXPECT_EQ(std::tie(g.left1, g.width1, g.left3, g.width3, g.left2, g.width2),
              std::tie(c.expected.left1, c.expected.width1, c.expected.left3, c.expected.width3,
                       c.expected.left2, c.expected.width2));
}

// The limit depends on the screen: 669 is still fixed on 800 and 1000 is still fixed on 1024,
// while one pixel more switches to thirds. Thirds are rounded to the nearest pixel: 1001 / 3 =
// 333.67 gives 334, and 670 / 3 = 223.33 gives 223. The last button then starts at twice that
// width, 668 or 446.
INSTANTIATE_TEST_SUITE_P(Widths, ErrorListButtons,
                         ::testing::Values(LayoutCase{1000, 1024, {1, 222, 223, 222, 439, 222}},
                                           LayoutCase{1001, 1024, {1, 334, 334, 334, 668, 334}},
                                           LayoutCase{1002, 1920, {1, 334, 334, 334, 668, 334}},
                                           LayoutCase{669, 800, {1, 222, 223, 222, 439, 222}},
                                           LayoutCase{670, 800, {1, 223, 223, 223, 446, 223}},
                                           LayoutCase{800, 1024, {1, 222, 223, 222, 439, 222}}));

TEST(ErrorList, ResizingKeepsTheMemoAboveTheButtons)
{
    TfrmErrorDialog window(nullptr);
    window.show();
    window.resize(700, 520);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The memo gives up 31 pixels and the buttons start 30 above the lower edge. At height 520 the
    // memo covers rows 0 to 488, as QRect::bottom() is top + height - 1, and the buttons begin at
    // row 490.
    EXPECT_EQ(window.Memo1()->geometry(), QRect(0, 0, 700, 520 - 31));
    EXPECT_EQ(window.BitBtn1()->y(), 520 - 30);
    EXPECT_GE(window.BitBtn1()->y(), window.Memo1()->geometry().bottom());
    EXPECT_EQ(window.minimumSize(), QSize(669, 459));
}

// ---- The saved text file

// Runs the window on the list and presses Save, answering the file dialog with path.
std::vector<plat::FileDialogRequest> SaveList(const QString &body, const std::optional<QString> &path)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // Both answers are queued before the window opens, since the click on BitBtn3 asks for the
    // file name while the dialog is still running. An empty optional stands for a cancelled file
    // dialog.
    presenter.expectFile(path);
    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [w] {
            QTest::mouseClick(w->BitBtn3(), Qt::LeftButton);
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    // Kind "2" and count 1 are fixed here, so callers must build their expected list with the same
    // two values.
    ShowErrorList(body, u"2"_s, 1);
    FreeErrorDialog();
    // Returned by value, because the presenter is destroyed when this function ends.
    return presenter.fileRequests();
}

TEST(ErrorListFile, IsWrittenInTheAnsiCodePageWithCrLf)
{
    DialogEnv env;
    TdmTAXCom com; // its save dialog keeps the chosen name
    const QString path = env.tree.root() + u"/list.TXT"_s;
    const auto requests = SaveList(u" 《1304》   錯誤\r"_s, path);
    EXPECT_EQ(com.SaveDialog.fileName, path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(requests[0].fileName, ExeDir + u"12345675_Error.TXT"_s);
    EXPECT_EQ(requests[0].filters, QStringList{u"錯誤清單 (*.TXT)"_s});

    const QByteArray bytes = readWholeFile(path);
    const QStringList lines = ExpectedList(u"【﹝二﹞資料內容錯誤】"_s, {u" 《1304》   錯誤"_s}, 1);
    EXPECT_EQ(bytes, plat::toAnsi(CrLfLines(lines)));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // "　" and "１" in CP950, lines ended by CR LF
    EXPECT_TRUE(bytes.startsWith("\r\n\xA1\x40" + QByteArray(42, ' ') + "\xA2\xB0\xA2\xB0\xA2\xB3"));
    EXPECT_TRUE(bytes.endsWith("\xA1\x43\r\n")); // "。" CR LF
    EXPECT_EQ(plat::fromAnsi(bytes), CrLfLines(lines));
}

// A name in Hangul has no CP950 code: the ANSI file would have turned it into "?".
TEST(ErrorListFile, FallsBackToUtf8WithByteOrderMarkWhenTheCodePageLosesCharacters)
{
    DialogEnv env;
    const QString path = env.tree.root() + u"/list.TXT"_s;
    SaveList(u" 《1304》   투자자 한국\r"_s, path);
    const QByteArray bytes = readWholeFile(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              CrLfLines(ExpectedList(u"【﹝二﹞資料內容錯誤】"_s, {u" 《1304》   투자자 한국"_s}, 1)));
}

TEST(ErrorListFile, CancellingTheDialogWritesNothing)
{
    DialogEnv env;
    SaveList(u"x\r"_s, std::nullopt);
    // Looks first for the suggested name, then for any .TXT file in the program folder, so a file
    // written under another name there would be noticed as well.
    EXPECT_FALSE(QFileInfo::exists(ExeDir + u"12345675_Error.TXT"_s));
    EXPECT_TRUE(QDir(env.tree.programDir()).entryList({u"*.TXT"_s}, QDir::Files).isEmpty());
}

} // namespace

// ---- The list as a view of its lines

namespace {

// The lines as the window's text box held them: the list put in as its memo lines joined by
// LF, read back and split at LF.
QStringList TextBoxLines(const QString &list)
{
    QPlainTextEdit box;
    box.setPlainText(MemoLines(list).join(u'\n'));
    return box.toPlainText().split(u'\n');
}

QStringList ViewLines(const TLineListView &view)
{
    return view.toPlainText().split(u'\n');
}

} // namespace

// Line breaks of every kind, separators a text box breaks at and no-break spaces: the window
// holds the lines that the text box held.
TEST(ErrorListView, HoldsTheLinesTheTextBoxHeld)
{
    DialogEnv env;
    const QString bodies[] = {
        u" 《1304》   錯誤一\r第3行\r\n\r 《1309》   錯誤二\r第9行\r"_s,
        u"no break\u00A0space\rline\u2028sep\u2029para\uFDD0frame\uFDD1end"_s,
        u"\n\n\r\r\n lone LF first"_s,
        u"ends in a separator\u2029"_s,
    };
    for (const QString &body : bodies) {
        TLineListView view;
        view.SetLines(ErrorListLines(body, u"2"_s, 3));
        EXPECT_EQ(ViewLines(view), TextBoxLines(BuildErrorList(body, u"2"_s, 3))) << body.toStdString();
    }
}

// A content error list of 50,000 findings opens at once; its last lines are there, and the
// keys and the mouse select whole lines that Ctrl+C copies joined by LF.
TEST(ErrorListView, ALongListIsReadAScreenAtATimeAndCopiesItsSelectedLines)
{
    DialogEnv env;
    const TTextPattern line(u"%13s 第%7s行 ,投資人(股東)之金額資料不得全為零或空白\r\n"_s);
    auto detail = std::make_shared<TErrDetail>(u" \r\n"_s);
    for (int i = 1; i <= 50000; ++i)
        detail->Add(line, {u" "_s, QString::number(i + 3)});
    detail->AddText(u"\r\n"_s);
    TError errors;
    errors.Add(u" 《1305》 "_s, u"全為零"_s, detail);

    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [w] {
            TLineListView *view = w->Memo1();
            // 10 heading lines, the entry's, the blank, the findings, the empty lines of the
            // closing CR LF and of the entry's CR, 4 closing lines.
            ASSERT_EQ(view->LineCount(), 10 + 2 + 50000 + 2 + 4);
            EXPECT_EQ(view->Lines()->Line(12),
                      u"              第      4行 ,投資人(股東)之金額資料不得全為零或空白"_s);
            EXPECT_EQ(view->Lines()->Line(10 + 2 + 49999),
                      u"              第  50003行 ,投資人(股東)之金額資料不得全為零或空白"_s);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(view->FirstVisibleLine(),
                      view->LineCount() - (view->viewport()->height() - 4) / view->LineHeight());
            view->verticalScrollBar()->setValue(0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              QPoint(20, 4 + view->LineHeight() * 12 + 2));
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(),
                      u"              第      4行 ,投資人(股東)之金額資料不得全為零或空白\n"
                      u"              第      5行 ,投資人(股東)之金額資料不得全為零或空白\n"
                      u"              第      6行 ,投資人(股東)之金額資料不得全為零或空白"_s);
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(view->SelectionFirst(), 0);
            EXPECT_EQ(view->SelectionLast(), view->LineCount() - 1);
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    ShowErrorList(errors, u"2"_s, 1);
    FreeErrorDialog();
}

// Selecting all and copying gives what the text box gave for Ctrl+A, Ctrl+C.
TEST(ErrorListView, SelectAllCopiesTheTextTheTextBoxCopied)
{
    DialogEnv env;
    const QString body = u" 《1304》   錯\u00A0誤\r第3行\r\n\r"_s;
    QPlainTextEdit box;
    box.setPlainText(MemoLines(BuildErrorList(body, u"1"_s, 1)).join(u'\n'));
    box.selectAll();
    box.copy();
    const QString fromBox = QGuiApplication::clipboard()->text();
    QGuiApplication::clipboard()->clear();
    TLineListView view;
    view.SetLines(ErrorListLines(body, u"1"_s, 1));
    view.selectAll();
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fromBox);
}

// The file is written a piece at a time: a character that the code page lacks far down the
// list still makes the whole file UTF-8 with a byte-order mark.
TEST(ErrorListFile, ACharacterTheCodePageLacksLateInALongListMakesItUtf8)
{
    DialogEnv env;
    QString body;
    for (int i = 0; i < 20000; ++i)
        body += u"第"_s + QString::number(i) + u"行\r"_s;
    body += u"투자자\r"_s;
    const QString path = env.tree.root() + u"/long.TXT"_s;
    WriteErrorListFile(path, *ErrorListLines(body, u"2"_s, 1));
    const QByteArray bytes = readWholeFile(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), CrLfLines(TextBoxLines(BuildErrorList(body, u"2"_s, 1))));
    const QString ansiPath = env.tree.root() + u"/ansi.TXT"_s;
    body.chop(5);
    WriteErrorListFile(ansiPath, *ErrorListLines(body, u"2"_s, 1));
    EXPECT_EQ(readWholeFile(ansiPath), ErrorListFileBytes(TextBoxLines(BuildErrorList(body, u"2"_s, 1))));
}

namespace {
class LinesSource final : public plat::ReportLineSource
{
public:
    explicit LinesSource(std::shared_ptr<const TTextLines> lines) : m_lines(std::move(lines)) {}
    qsizetype lineCount() const override { return m_lines->Count(); }
    void readLines(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const override
    {
        m_lines->ForEach(from, to, f);
    }

private:
    std::shared_ptr<const TTextLines> m_lines;
};
} // namespace

// The report reads the window's lines a page at a time: the pages are those of the same lines
// held whole, short lines and lines broken over two and three report lines alike.
TEST(ErrorListReport, PagesReadFromTheLinesAreThePagesOfTheLinesHeldWhole)
{
    DialogEnv env;
    QString body;
    for (int i = 0; i < 150; ++i)
        body +=
            (i % 7 == 3 ? QString(100 + i, QChar(0x932F)) : u"第"_s + QString::number(i) + u"行"_s) + u"\r"_s;
    TQRVeriErrLst whole, read;
    whole.QRRTErrLst->lines = TextBoxLines(BuildErrorList(body, u"2"_s, 1));
    whole.QRSubDetail1->beforePrint = nullptr;
    read.QRRTErrLst->source = std::make_shared<LinesSource>(ErrorListLines(body, u"2"_s, 1));
    read.QRSubDetail1->beforePrint = nullptr;
    whole.prepare();
    read.prepare();
    ASSERT_EQ(read.pageCount(), whole.pageCount());
    ASSERT_GE(read.pageCount(), 3);
    for (int page = 1; page <= read.pageCount(); ++page)
        EXPECT_EQ(read.pageImage(page), whole.pageImage(page)) << "page " << page;
}
