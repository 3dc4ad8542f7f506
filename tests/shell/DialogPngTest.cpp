// Each window and dialog drawn under the offscreen platform with the texts its road gives it,
// checked to show every text whole with the shipped fonts, and saved as a PNG of the build
// folder (dialog-pictures/) for a person to look at.
#include "DialogTestSupport.h"

#include "RoadTexts.h"

#include "BuildInfo.h"
#include "ChooseVerifyType.h"
#include "DialogKit.h"
#include "ErrorDia.h"
#include "JRBEdit.h"
#include "PassWdSetUp.h"
#include "RptVeriErrLst.h"
#include "TfmInputPIN.h"
#include "UpLoadSteps.h"
#include "VerifyRoad.h"
#include "WaitIndicator.h"
#include "ZELWSWait.h"
#include "unitAccLogin.h"
#include "unitCertLogin.h"
#include "unitCertSelect.h"
#include "unitConfMsg.h"
#include "unitGetQob.h"
#include "unitMsgDia.h"
#include "unitVeriVersion.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The business number of a filer whose verification ran clean.
const QString kFiler = u"38458962"_s;

// The fields are filled before the box is shown, because the label height and button places seen
// on screen follow from them; the fixture does the showing.
std::unique_ptr<QWidget> ConfirmBox(const QString &verifyType)
{
    auto box = std::make_unique<TfrmConfMsg>(nullptr);
    box->ConfMsg = CleanVerifyMessage(kFiler, u".K01"_s, verifyType);
    box->confMediaTp = u"K01"_s;
    box->confVerifyTp = verifyType;
    return box;
}

std::unique_ptr<QWidget> AgentLogin(const QString &mode)
{
    // The mode reaches the form through a global, so it is set before the form is built. DialogEnv
    // does not put it back, so a new login case has to set its own.
    AccLoginMode = mode;
    return std::make_unique<TfrmAccLogin>(nullptr);
}

std::unique_ptr<QWidget> PinDialog(int language)
{
    auto dialog = std::make_unique<TfmInputPIN>(nullptr);
    dialog->piLanguage = language;
    return dialog;
}

// The wait form as a road leaves it: its text, and the caption of loading at a late line.
std::unique_ptr<QWidget> WaitForm(const QString &text, qint64 lineNo)
{
    auto form = std::make_unique<TfrmWait>(nullptr);
    SetWaitIndicator(form.get());
    ShowWait(text);
    // 0 means no line caption, as in the upload case; the loading case passes 9999999, so that a
    // seven-digit number has to fit.
    if (lineNo > 0)
        SetWaitLineNo(lineNo);
    // Unregistered before the form is handed out, so that no pointer to it is left behind when the
    // caller destroys it.
    SetWaitIndicator(nullptr);
    return form;
}

struct PictureCase
{
    // Also the file name of the PNG, so two cases with one name would overwrite each other's
    // picture.
    const char *name;
    // Called inside the test once its DialogEnv stands, so the window is built with the temporary
    // folders and globals in place.
    std::function<std::unique_ptr<QWidget>(DialogEnv &)> make;
};

// Without this GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const PictureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DialogPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(DialogPicture, ShowsEveryTextWholeAndIsDrawn)
{
    DialogEnv env;
    // Declared after env and so destroyed before it, while the globals and dmAllPages are still
    // set up.
    std::unique_ptr<QWidget> window = GetParam().make(env);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(ShowsAllItsTexts(window.get()));
    // Saved although the text check above may have failed, since EXPECT_TRUE goes on; the picture
    // then shows what was cut.
    const QImage image = SaveWindowPng(window.get(), QString::fromLatin1(GetParam().name));
    window->hide();
    // The grabbed image counts device pixels: at a ratio of 2 a window of 377 by 118 gives 754 by
    // 236, which divides back to 377 by 118.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), window->size());
    // The size alone would also hold for an empty window; this asks for at least eight colours,
    // with the commonest one below 97 percent of the sampled pixels.
    EXPECT_TRUE(ShowsSomething(image)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DialogPicture,
    ::testing::Values(
        PictureCase{"frmVerifyTypeChoose",
                    [](DialogEnv &) { return std::make_unique<TfrmVerifyTypeChoose>(nullptr); }},
        PictureCase{"frmGetQob", [](DialogEnv &) { return std::make_unique<TfrmGetQob>(nullptr); }},
        PictureCase{"frmConfMsg_K01_1", [](DialogEnv &) { return ConfirmBox(u"1"_s); }},
        PictureCase{"frmConfMsg_K01_2", [](DialogEnv &) { return ConfirmBox(u"2"_s); }},
        PictureCase{"frmVeriVersion",
                    [](DialogEnv &) {
                        // Replaces the title DialogEnv has set; its destructor restores the
                        // earlier value.
                        SystemTitle = ProgramTitle(); // as start-up sets it
                        return std::make_unique<TfrmVeriVersion>(nullptr);
                    }},
        PictureCase{"frmMsgDialog",
                    [](DialogEnv &env) {
                        auto d = std::make_unique<TfrmMsgDialog>(nullptr);
                        d->Memo1()->setPlainText(MemoLines(RoadFormatReport(env.tree)).join(u'\n'));
                        return d;
                    }},
        PictureCase{"frmErrorDialog",
                    [](DialogEnv &env) {
                        auto d = std::make_unique<TfrmErrorDialog>(nullptr);
                        d->Memo1()->setPlainText(MemoLines(RoadContentErrorList(env.tree)).join(u'\n'));
                        return d;
                    }},
        PictureCase{"frmPassWdSetUp",
                    [](DialogEnv &) {
                        auto d = std::make_unique<TfrmPassWdSetUp>(nullptr);
                        d->DefaultPassword = u"123456789"_s;
                        return d;
                    }},
        PictureCase{"frmPassWdSetUp_NoDefault",
                    [](DialogEnv &) { return std::make_unique<TfrmPassWdSetUp>(nullptr); }},
        PictureCase{"frmCertSelect", [](DialogEnv &) { return std::make_unique<TfrmCertSelect>(nullptr); }},
        PictureCase{"frmCertLogin",
                    [](DialogEnv &) {
                        auto d = std::make_unique<TfrmCertLogin>(nullptr);
                        d->cedtBAN->setText(kFiler);
                        return d;
                    }},
        PictureCase{"frmAccLogin_9", [](DialogEnv &) { return AgentLogin(u"9"_s); }},
        PictureCase{"frmAccLogin_8", [](DialogEnv &) { return AgentLogin(u"8"_s); }},
        PictureCase{"TfmInputPIN", [](DialogEnv &) { return PinDialog(0); }},
        PictureCase{"TfmInputPIN_English", [](DialogEnv &) { return PinDialog(1); }},
        PictureCase{"frmWait_Loading", [](DialogEnv &) { return WaitForm(LoadingWaitText, 9999999); }},
        PictureCase{"frmWait_Upload", [](DialogEnv &) { return WaitForm(UploadWaitText, 0); }},
        PictureCase{"frmPrintProgress", [](DialogEnv &) {
                        auto d = std::make_unique<TfrmPrintProgress>(nullptr);
                        // Set before the value, since QProgressBar ignores a value outside its
                        // range.
                        d->pbrPrint->setRange(0, 100);
                        d->pbrPrint->setValue(100);
                        d->labInfo->clear();
                        return d;
                    }}));

TEST(DialogPicture, ErrorListReportFirstPage)
{
    DialogEnv env;
    TQRVeriErrLst report;
    report.QRRTErrLst->lines = MemoLines(RoadContentErrorList(env.tree));
    report.QRSubDetail1->beforePrint = nullptr; // the lines are set here
    // The lines and the cleared hook have to be in place by now, as the pages read below come from
    // this call.
    report.prepare();
    ASSERT_GE(report.pageCount(), 1);
    const QImage page = report.pageImage(1, 1.0);
    QDir().mkpath(QStringLiteral(K01_DIALOG_PNG_DIR));
    page.save(QStringLiteral(K01_DIALOG_PNG_DIR "/QRVeriErrLst_page1.png"), "PNG");
    EXPECT_EQ(page.size(), QSize(794, 1123));
    EXPECT_TRUE(ShowsSomething(page));
}

} // namespace
