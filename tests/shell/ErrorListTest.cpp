#include "DialogTestSupport.h"

#include "ErrorDia.h"
#include "ScriptedPresenter.h"
#include "TAXCom.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

const QString kSeparator = u"  "_s + QString(92, QLatin1Char('=')) + u"　"_s;

// The list as the window must show it, line by line, for business number 12345675 and the
// fixed day 2026-05-20.
QStringList ExpectedList(const QString &kindTitle, const QStringList &body, int count)
{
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
    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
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
    EXPECT_EQ(std::tie(g.left1, g.width1, g.left3, g.width3, g.left2, g.width2),
              std::tie(c.expected.left1, c.expected.width1, c.expected.left3, c.expected.width3,
                       c.expected.left2, c.expected.width2));
}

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
    presenter.expectFile(path);
    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [w] {
            QTest::mouseClick(w->BitBtn3(), Qt::LeftButton);
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    ShowErrorList(body, u"2"_s, 1);
    FreeErrorDialog();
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
    EXPECT_FALSE(QFileInfo::exists(ExeDir + u"12345675_Error.TXT"_s));
    EXPECT_TRUE(QDir(env.tree.programDir()).entryList({u"*.TXT"_s}, QDir::Files).isEmpty());
}

} // namespace
