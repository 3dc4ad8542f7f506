// Each window and dialog drawn under the offscreen platform into a PNG of the build folder
// (dialog-pictures/), for a person to look at.
#include "DialogTestSupport.h"

#include "DialogKit.h"

#include "ChooseVerifyType.h"
#include "ErrorDia.h"
#include "PassWdSetUp.h"
#include "RptVeriErrLst.h"
#include "unitConfMsg.h"
#include "unitGetQob.h"
#include "unitMsgDia.h"
#include "unitVeriVersion.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The wait for exposure lets the show events run before the grab. It is an EXPECT because ASSERT
// returns without a value, which does not compile in a function returning an image.
QImage ShowAndSave(QWidget *window, const QString &name)
{
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = SaveWindowPng(window, name);
    window->hide();
    return image;
}

QString SampleBody()
{
    QString body;
    for (int i = 1; i <= 12; ++i)
        body += u" 《1304》   第%1筆投資人之身分證統一編號檢查碼錯誤\r   第%2行：12345675|%3|A123456789\r"_s
                    .arg(i)
                    .arg(i + 2)
                    .arg(1000000 + i);
    return body;
}

struct PictureCase
{
    // Doubles as the PNG's file name, so two cases with the same name would overwrite each other's
    // picture.
    const char *name;
    // A factory and not a widget: the cases are built when the suite is registered, while the
    // window has to be made inside the test, after DialogEnv has set the globals.
    std::function<std::unique_ptr<QWidget>()> make;
};

void PrintTo(const PictureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DialogPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(DialogPicture, IsDrawnAndNotBlank)
{
    // Declared before the window so that it is destroyed after it; the window never outlives the
    // globals and folders it was made with.
    DialogEnv env;
    std::unique_ptr<QWidget> window = GetParam().make();
    const QImage image = ShowAndSave(window.get(), QString::fromLatin1(GetParam().name));
    // The grab is in device pixels. At a ratio of 2, a 300 by 200 window gives a 600 by 400 image,
    // and the division brings it back to window units.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), window->size());
    EXPECT_TRUE(ShowsSomething(image)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DialogPicture,
    ::testing::Values(
        PictureCase{"frmVerifyTypeChoose", [] { return std::make_unique<TfrmVerifyTypeChoose>(nullptr); }},
        PictureCase{"frmGetQob",
                    [] {
                        auto d = std::make_unique<TfrmGetQob>(nullptr);
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmConfMsg_K01_1",
                    [] {
                        auto d = std::make_unique<TfrmConfMsg>(nullptr);
                        d->ConfMsg = u"檔案 12345675.K01 審核完畢，無任何錯誤！"_s;
                        d->confMediaTp = u"K01"_s;
                        d->confVerifyTp = u"1"_s;
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmConfMsg_K01_2",
                    [] {
                        // With verify type 2 the box hides GradBtn2, which it shows for type 1, so
                        // the two K01 pictures differ in their buttons.
                        auto d = std::make_unique<TfrmConfMsg>(nullptr);
                        d->ConfMsg = u"檔案 12345675.K01 決算審核完畢，無任何錯誤！"_s;
                        d->confMediaTp = u"K01"_s;
                        d->confVerifyTp = u"2"_s;
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmVeriVersion", [] { return std::make_unique<TfrmVeriVersion>(nullptr); }},
        PictureCase{"frmMsgDialog",
                    [] {
                        auto d = std::make_unique<TfrmMsgDialog>(nullptr);
                        d->Memo1()->setPlainText(u"第 1 行：欄位數目不符 (應為 12 欄，實為 11 欄)\n"
                                                 u"第 7 行：統一編號 1234567 長度不足\n"
                                                 u"第 9 行：資料年度 113 與申報年度 114 不符"_s);
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmErrorDialog",
                    [] {
                        auto d = std::make_unique<TfrmErrorDialog>(nullptr);
                        d->Memo1()->setPlainText(
                            MemoLines(BuildErrorList(SampleBody(), u"2"_s, 12)).join(u'\n'));
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmPassWdSetUp",
                    [] {
                        auto d = std::make_unique<TfrmPassWdSetUp>(nullptr);
                        d->DefaultPassword = u"123456789"_s;
                        return std::unique_ptr<QWidget>(std::move(d));
                    }},
        PictureCase{"frmPassWdSetUp_NoDefault", [] { return std::make_unique<TfrmPassWdSetUp>(nullptr); }}));

// Can share its name with the parameterised suite, because the instantiation prefix turns that one
// into Windows/DialogPicture.
TEST(DialogPicture, ErrorListReportFirstPage)
{
    DialogEnv env;
    TQRVeriErrLst report;
    report.QRRTErrLst->lines = MemoLines(BuildErrorList(SampleBody(), u"1"_s, 12));
    // Both the lines and this callback must be settled before prepare(), which builds the pages.
    report.QRSubDetail1->beforePrint = nullptr; // the lines are set here
    report.prepare();
    ASSERT_GE(report.pageCount(), 1);
    const QImage page = report.pageImage(1, 1.0);
    // QImage::save does not create folders, so the path is made first; mkpath also succeeds when
    // it already exists.
    QDir().mkpath(QStringLiteral(K01_DIALOG_PNG_DIR));
    page.save(QStringLiteral(K01_DIALOG_PNG_DIR "/QRVeriErrLst_page1.png"), "PNG");
    EXPECT_EQ(page.size(), QSize(794, 1123));
    EXPECT_TRUE(ShowsSomething(page));
}

} // namespace
