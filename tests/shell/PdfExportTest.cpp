/*
 * Follows reports on their way to an encrypted PDF, then the error list printed through the same
 * export, and last the dialog that asks for a password. MarkedReport makes pages that can be told
 * apart by colour, and ReadPdf opens the result with qpdf and gathers its permissions, page sizes
 * and colours for comparison. Boxes and dialogs are answered by a ScriptedPresenter, whose answers
 * must be queued before the call that needs them. The target remover and the shell opener are
 * global hooks, so a test that replaces one has to put it back.
 */
#include "DialogTestSupport.h"

#include "ErrorDia.h"
#include "Exceptions.h"
#include "GradBtn.h"
#include "JRBEdit.h"
#include "PassWdSetUp.h"
#include "PdfExport.h"
#include "PdfWriter.h"
#include "ReportPages.h"
#include "RptVeriErrLst.h"
#include "SafeWriteFault.h"
#include "ScriptedPresenter.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// What ReadPdf learns about a file. The defaults are the opposite of what the tests expect,
// printing refused and everything else allowed, so a value that was not read cannot pass for a
// right one.
struct PdfFacts
{
    bool opened = false;
    int R = 0, V = 0;
    bool printLow = false, printHigh = false, extract = true, modifyOther = true, annotate = true,
         form = true, assemble = true;
    std::vector<QSizeF> pageMm;
    std::vector<QColor> markers; // the colour 10 mm into each page image, from its top left
};

// Opens the file with the password and collects the facts. A wrong password or a missing file
// makes qpdf throw, which comes back as opened == false instead of ending the test.
PdfFacts ReadPdf(const QString &path, const QString &password)
{
    PdfFacts facts;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray pw = password.toUtf8();
    try {
        QPDF pdf;
        pdf.processFile(file.constData(), pw.constData());
        facts.opened = true;
        int P = 0;
        QPDF::encryption_method_e s{}, t{}, f{};
        pdf.isEncrypted(facts.R, P, facts.V, s, t, f);
        facts.printLow = pdf.allowPrintLowRes();
        facts.printHigh = pdf.allowPrintHighRes();
        facts.extract = pdf.allowExtractAll();
        facts.modifyOther = pdf.allowModifyOther();
        facts.annotate = pdf.allowModifyAnnotation();
        facts.form = pdf.allowModifyForm();
        facts.assemble = pdf.allowModifyAssembly();
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            facts.pageMm.push_back(
                QSizeF((box.urx - box.llx) / 72.0 * 25.4, (box.ury - box.lly) / 72.0 * 25.4));
            QColor marker;
            // An export page holds one picture, so this loop normally runs once; a page without a
            // picture keeps the invalid colour and so fails a comparison with a real one.
            for (auto &[name, image] : page.getImages()) {
                QPDFObjectHandle dict = image.getDict();
                const int width = int(dict.getKey("/Width").getIntValue());
                const auto data = image.getStreamData(qpdf_dl_all);
                // Page images are drawn at three times the report's pixel scale. With about 3.78
                // px to the millimetre, 10 mm come to pixel 113, well inside the 30 mm marker.
                const int x = int(10 * plat::kPxPerMm * 3), y = x;
                // The decoded data are rows without padding, three bytes to a pixel: whole rows
                // first, then the pixels to the left. The size is compared before the read, so a
                // smaller picture gives no colour instead of a read past the end.
                const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
                if (data->getSize() >= at + 3)
                    marker =
                        QColor(data->getBuffer()[at], data->getBuffer()[at + 1], data->getBuffer()[at + 2]);
            }
            facts.markers.push_back(marker);
        }
    } catch (const std::exception &) {
        // An error halfway through also resets the flag, so callers that check it do not go on
        // with half the facts.
        facts.opened = false;
    }
    return facts;
}

// Allows 0.6 mm each way for rounding to points and pixels. That is far too little to confuse
// portrait with landscape, where each side differs by 87 mm.
bool Near(const QSizeF &a, const QSizeF &b)
{
    return std::abs(a.width() - b.width()) < 0.6 && std::abs(a.height() - b.height()) < 0.6;
}

// A report of one page per colour, each page marked by that colour in its top-left corner.
std::unique_ptr<plat::Report> MarkedReport(const std::vector<QColor> &colours, QPageLayout::Orientation o)
{
    auto report = std::make_unique<plat::Report>();
    report->orientation = o;
    report->marginsMm = QMarginsF(0, 0, 0, 0);
    // The orientation and margins are set before this, because the band height depends on them.
    // With no margins a band as high as the page fills it, so each colour gets a page of its own.
    const double height = report->pageSizeMm().height();
    for (size_t i = 0; i < colours.size(); ++i) {
        auto *box = report->addBand(u"b%1"_s.arg(i), height)->add<plat::ReportShape>(QRectF(0, 0, 30, 30));
        box->fill = colours[i];
        box->penWidthMm = 0;
    }
    // The pages exist from here on, so callers can export the report straight away.
    report->prepare();
    return report;
}

// Replaces the function that deletes an existing target before an export, for the life of the
// object, and then sets an empty one again. It cannot be copied, since the copy's destructor would
// end the replacement too early.
class RemoverScope
{
public:
    explicit RemoverScope(TPdfTargetRemover remover) { SetPdfTargetRemover(std::move(remover)); }
    ~RemoverScope() { SetPdfTargetRemover({}); }
    RemoverScope(const RemoverScope &) = delete;
    RemoverScope &operator=(const RemoverScope &) = delete;
};

// An opener that starts no viewer but records the address and looks into the work folder. It has
// to look during the call, because the folder is gone once the export returns.
class ListingOpener final : public plat::ShellOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.push_back(url);
        workFiles = QDir(PdfWorkFolder()).entryList(QDir::Files, QDir::Name);
        openWorkFiles = notOwnerOnly(PdfWorkFolder());
        return true;
    }
    std::vector<QUrl> opened;
    QStringList workFiles;
    QStringList openWorkFiles; // the page images are pictures of filing data
};

TEST(PdfExport, TwoReportsGiveOnePdfWithTheirPagesInOrder)
{
    DialogEnv env;
    ListingOpener opener;
    // Installed after the environment is made, in place of the environment's own opener.
    plat::setShellOpener(&opener);
    const auto first = MarkedReport({Qt::red, Qt::green}, QPageLayout::Portrait);
    const auto second = MarkedReport({Qt::blue}, QPageLayout::Landscape);
    const QString target = env.tree.root() + u"/兩份.pdf"_s;

    ASSERT_TRUE(RenderReportsToPdf({first.get(), second.get()}, target, u"Secret12"_s, 1));

    // A name is the report's index in four digits followed by the page number: the second page of
    // report 0 is 0000 and 2, the first page of report 1 is 0001 and 1.
    EXPECT_EQ(opener.workFiles,
              (QStringList{u"testPDF_00001.png"_s, u"testPDF_00002.png"_s, u"testPDF_00011.png"_s}));
    EXPECT_EQ(opener.openWorkFiles, QStringList());
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(target));
    EXPECT_FALSE(QFileInfo::exists(PdfWorkFolder()));

    // An empty password and one that differs in its last character must both fail, which shows
    // that the password is needed to open the file.
    EXPECT_FALSE(ReadPdf(target, QString()).opened);
    EXPECT_FALSE(ReadPdf(target, u"Secret13"_s).opened);
    const PdfFacts facts = ReadPdf(target, u"Secret12"_s);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.pageMm.size(), 3u);
    EXPECT_TRUE(Near(facts.pageMm[0], QSizeF(210, 297)));
    EXPECT_TRUE(Near(facts.pageMm[1], QSizeF(210, 297)));
    EXPECT_TRUE(Near(facts.pageMm[2], QSizeF(297, 210)));
    // Red and green come from the first report and blue from the second, so the list proves the
    // order of the reports as well as of their pages.
    EXPECT_EQ(facts.markers, (std::vector<QColor>{Qt::red, Qt::green, Qt::blue}));
    // Puts the environment's opener back before the local one goes out of scope, since the hook
    // holds a plain pointer.
    plat::setShellOpener(&env.opener);
}

// An empty password does not switch the encryption off: the file opens without one but still
// carries the limits. R 6 with V 5 is the AES-256 encryption of PDF 2.0.
TEST(PdfExport, IsAlwaysEncryptedWithPrintingAsTheOnlyPermission)
{
    DialogEnv env;
    const auto report = MarkedReport({Qt::red}, QPageLayout::Portrait);
    const QString target = env.tree.root() + u"/one.pdf"_s;
    ASSERT_TRUE(ReportToPdf(*report, target, QString(), 0));
    EXPECT_TRUE(env.opener.opened.empty()); // OpenAfter 0
    const PdfFacts facts = ReadPdf(target, QString());
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.R, 6);
    EXPECT_EQ(facts.V, 5);
    EXPECT_TRUE(facts.printLow);
    EXPECT_TRUE(facts.printHigh);
    EXPECT_FALSE(facts.extract);
    EXPECT_FALSE(facts.modifyOther);
    EXPECT_FALSE(facts.annotate);
    EXPECT_FALSE(facts.form);
    EXPECT_FALSE(facts.assemble);
}

TEST(PdfExport, ALockedTargetIsAskedAboutAndCancelKeepsTheOldFile)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    const QString target = env.tree.write(u"old.pdf"_s, "old PDF");
    int tries = 0;
    // Stands for a file held open by a viewer: it counts the tries and deletes nothing.
    RemoverScope locked([&](const QString &) {
        ++tries;
        return false;
    });
    // Ok leads to a second try and a second box, Cancel ends the export with false. That makes two
    // calls of the remover for two boxes.
    presenter.expectBox(plat::Ok); // tries again: still locked
    presenter.expectBox(plat::Cancel);
    const auto report = MarkedReport({Qt::red}, QPageLayout::Portrait);
    EXPECT_FALSE(ReportToPdf(*report, target, QString(), 1));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(readWholeFile(target), QByteArray("old PDF"));
    ASSERT_EQ(presenter.boxes().size(), 2u);
    EXPECT_EQ(presenter.boxes()[0].text,
              u"無法存取以下這個檔案:\r\n"_s + target +
                  u"\r\n提醒您！請先關閉前次開啟的PDF檔，關閉後再點選ok鍵，以利繼續作業。"_s);
    EXPECT_EQ(presenter.boxes()[0].buttons, unsigned(plat::Ok | plat::Cancel));
    EXPECT_TRUE(env.opener.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(PdfWorkFolder()));
}

TEST(PdfExport, OkAfterTheFileWasClosedGoesOn)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    const QString target = env.tree.write(u"old.pdf"_s, "old PDF");
    bool held = true;
    // The first call swaps held to false and reports failure without touching the file, because &&
    // stops there. The second call finds held false and really deletes it, so one Ok is enough.
    RemoverScope once(
        [&](const QString &name) { return !std::exchange(held, false) && QFile::remove(name); });
    presenter.expectBox(plat::Ok);
    const auto report = MarkedReport({Qt::red}, QPageLayout::Portrait);
    EXPECT_TRUE(ReportToPdf(*report, target, QString(), 1));
    EXPECT_TRUE(ReadPdf(target, QString()).opened);
}

TEST(PdfExport, AFailedExportRaisesLeavesNoPdfAndRemovesTheWorkFolder)
{
    DialogEnv env;
    const auto report = MarkedReport({Qt::red}, QPageLayout::Portrait);
    // The parent folders do not exist, so writing the PDF fails after the page images have been
    // made.
    const QString target = env.tree.root() + u"/missing/folder/out.pdf"_s;
    try {
        ReportToPdf(*report, target, QString(), 1);
        // Reached only when the export did not throw; without it the test would pass even though
        // the message was never compared.
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u"產製PDF失敗:無法產製PDF檔案:"_s + target);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(PdfWorkFolder()));
    EXPECT_TRUE(env.opener.opened.empty());
}

// Portrait is the unnamed case and landscape is added to the text. Sizes without a name of their
// own are called Custom, and their measures then come from the second argument: 100 by 150 turned
// to landscape is 150 by 100.
TEST(PdfExport, PaperSizeTexts)
{
    const auto landscape = MarkedReport({Qt::red}, QPageLayout::Landscape);
    EXPECT_EQ(ReportPaperText(*landscape), u"A4 Landscape"_s);
    const auto portrait = MarkedReport({Qt::red}, QPageLayout::Portrait);
    EXPECT_EQ(ReportPaperText(*portrait), u"A4"_s);
    EXPECT_EQ(PaperSizeName(QPageSize::Letter), u"Letter"_s);
    EXPECT_EQ(PaperSizeName(QPageSize::Legal), u"Legal"_s);
    EXPECT_EQ(PaperSizeName(QPageSize::A6), u"Custom"_s);
    EXPECT_TRUE(Near(PaperTextSizeMm(u"A4 Landscape"_s, {}), QSizeF(297, 210)));
    EXPECT_TRUE(Near(PaperTextSizeMm(u"Letter"_s, {}), QSizeF(215.9, 279.4)));
    EXPECT_TRUE(Near(PaperTextSizeMm(u"Custom Landscape"_s, QSizeF(100, 150)), QSizeF(150, 100)));
    EXPECT_EQ(PageImageBaseName(0, 1), u"testPDF_00001"_s);
    // The page number is not padded: report 1 gives 0001 and page 12 follows directly.
    EXPECT_EQ(PageImageBaseName(1, 12), u"testPDF_000112"_s);
}

// ---- The error-list PDF

QString LongBody(int entries)
{
    QString body;
    for (int i = 1; i <= entries; ++i)
        body += u" 《1304》   第%1筆投資人之身分證統一編號錯誤\r第%1行\r"_s.arg(i);
    return body;
}

// 標楷體 13 px is AR PL UKai TW, whose lines lie 13 px × (997 + 133 + 6) / 1024 = 14.42 px
// = 3.816 mm apart (ascent, descent and line gap of its hhea table, 1024 units to the em). Below
// the top margin a page holds 297 − 2 × 10 = 277 mm of text, the first page 0.3 mm less:
// 276.7 / 3.816 = 72.5 and 277 / 3.816 = 72.6, so 72 lines a page. An ideograph is 13 px wide,
// so a line of 100 of them (1300 px) breaks once in the text's 189.4 mm = 715.8 px.
constexpr int kLinesPerPage = 72;

TEST(ErrorListPdf, LiesInErrLstOfTheYearWithAsManyPagesAsTheTextNeeds)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // The report object has to exist before the dialog's print button is used.
    CreateVeriErrLstReport();
    presenter.expectDialog([&](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [w] {
            // The first button writes and opens the PDF, the second closes the window. Two prints
            // give two opened files but one path, since the second replaces the first.
            QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
            QTest::mouseClick(w->BitBtn1(), Qt::LeftButton); // again: the report is made anew
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    ShowErrorList(LongBody(60), u"2"_s, 60);
    FreeErrorDialog();

    const QString pdf = env.uploadRoot() + u"ErrLst/114/12345675-錯誤清單.pdf"_s;
    ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
    // The global report pointer is empty again, so no report is left over from either print.
    EXPECT_EQ(QRVeriErrLst, nullptr);
    ASSERT_EQ(env.opener.opened.size(), 2u);
    EXPECT_EQ(env.opener.opened[1], QUrl::fromLocalFile(pdf));
    const PdfFacts facts = ReadPdf(pdf, QString());
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.R, 6);
    EXPECT_TRUE(facts.printHigh);
    EXPECT_FALSE(facts.extract);
    EXPECT_FALSE(facts.modifyOther);
    // 10 heading lines, 2 for each of the 60 findings and 4 closing lines: 134 lines, 136 once
    // the version line and the closing sentence break; more than 72 and at most 144: two pages.
    EXPECT_EQ(facts.pageMm.size(), 2u);
    for (const QSizeF &page : facts.pageMm)
        EXPECT_TRUE(Near(page, QSizeF(210, 297)));
    EXPECT_FALSE(QFileInfo::exists(PdfWorkFolder()));
}

// One text for the page count test: how many lines of each sort it has and how many pages they
// must fill.
struct PagesCase
{
    int shortLines; // "第N行", well inside the width
    int longLines;  // 100 ideographs each, two lines in the report
    size_t pages;
};

// gtest finds this by argument lookup, so it stays in the namespace of PagesCase. A failure then
// shows the counts in words instead of the bytes of the struct.
void PrintTo(const PagesCase &c, std::ostream *os)
{
    *os << c.shortLines << " short and " << c.longLines << " long lines";
}

class ErrorListPages : public ::testing::TestWithParam<PagesCase>
{
};

TEST_P(ErrorListPages, AsManyAsTheLinesFill)
{
    const PagesCase c = GetParam();
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QStringList lines;
    for (int i = 1; i <= c.shortLines; ++i)
        lines << u"第%1行"_s.arg(i);
    for (int i = 0; i < c.longLines; ++i)
        lines << QString(100, QChar(0x932F)); // 錯
    // The memo is handed straight to printErrLst, without the dialog's heading and closing lines,
    // so the lines counted here are exactly the lines printed.
    QPlainTextEdit memo;
    memo.setPlainText(lines.join(u'\n'));
    ASSERT_TRUE(printErrLst(&memo));
    const PdfFacts facts = ReadPdf(env.uploadRoot() + u"ErrLst/114/12345675-錯誤清單.pdf"_s, QString());
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.pageMm.size(), c.pages);
}

// The cases lie on both sides of a page's end: 72 lines fit on one page and 73 need two, 144 fit
// on two and 145 need three. A long line counts double, so 70 short with one long make 72 and stay
// on one page, while 70 with two long make 74 and run over.
INSTANTIATE_TEST_SUITE_P(
    KnownLengths, ErrorListPages,
    ::testing::Values(PagesCase{1, 0, 1}, PagesCase{kLinesPerPage, 0, 1}, PagesCase{kLinesPerPage + 1, 0, 2},
                      PagesCase{2 * kLinesPerPage, 0, 2}, PagesCase{2 * kLinesPerPage + 1, 0, 3},
                      PagesCase{kLinesPerPage - 2, 1, 1}, PagesCase{kLinesPerPage - 2, 2, 2}),
    [](const ::testing::TestParamInfo<PagesCase> &info) {
        // Makes names such as 70Short1Long. gtest wants letters and digits and no name twice,
        // which both counts together ensure.
        return std::to_string(info.param.shortLines) + "Short" + std::to_string(info.param.longLines) +
               "Long";
    });

TEST(ErrorListPdf, ALockedPdfIsAskedAboutBeforeAnythingIsWritten)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    const QString pdf = env.uploadRoot() + u"ErrLst/114/12345675-錯誤清單.pdf"_s;
    QDir().mkpath(QFileInfo(pdf).path());
    // A real file with known content stands at the target, so that any write to it would show in
    // the comparison below.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("open in a viewer");
    old.close();
    RemoverScope locked([](const QString &) { return false; });
    presenter.expectBox(plat::Cancel);
    QPlainTextEdit memo;
    memo.setPlainText(u"一行"_s);
    EXPECT_FALSE(printErrLst(&memo));
    EXPECT_EQ(readWholeFile(pdf), QByteArray("open in a viewer"));
    // Cancelling also has to leave no report behind, just as a finished print does.
    EXPECT_EQ(QRVeriErrLst, nullptr);
    EXPECT_TRUE(env.opener.opened.empty());
}

TEST(ErrorListPdf, AFailureIsShownAndTheWindowStaysOpen)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // With a plain file of that name the folder cannot be made, so the print fails before there is
    // any PDF.
    QFile blocker(env.uploadRoot() + u"ErrLst"_s); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    presenter.expectBox(plat::Ok);
    bool stillOpen = false;
    presenter.expectDialog([&](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [&, w] {
            QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
            // Noted inside the dialog's loop, between the two clicks, because after ShowErrorList
            // the window can no longer be asked. mrNone means that the failed print did not end
            // the dialog.
            stillOpen = w->isVisible() && w->modalResult() == plat::mrNone;
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    ShowErrorList(u"x\r"_s, u"2"_s, 1);
    FreeErrorDialog();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"無法產生目錄:"_s + env.uploadRoot() + u"ErrLst/"_s);
    EXPECT_EQ(QRVeriErrLst, nullptr);
    // A wait cursor left over from the failed print would show here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Runs the same test once for each step at which saving can be made to fail.
class PdfSaverFaults : public ::testing::TestWithParam<plat::SafeWriteStep>
{
};

// On a full disk a PDF saved over an older one used to be left empty or cut short, and the
// export said it had succeeded. The saver keeps the old file and raises at every step that
// fails; the export tells the user "產製PDF失敗:" and the cause.
TEST_P(PdfSaverFaults, KeepTheOldPdfLeaveNoTemporaryAndTellTheUser)
{
    DialogEnv env;
    const QString folder = env.uploadRoot() + u"ErrLst/114/"_s;
    const QString pdf = folder + u"12345675-錯誤清單.pdf"_s;
    QDir().mkpath(folder);
    const QString png = env.tree.root() + u"/page.png"_s;
    QImage page(60, 80, QImage::Format_RGB32);
    page.fill(Qt::red);
    ASSERT_TRUE(page.save(png));
    const std::vector<plat::PdfPageImage> pages{{png, QSizeF(210, 297)}};
    // Writes a sound PDF first, while nothing is set to fail; its bytes are what must survive.
    plat::writeImagePdf(pages, pdf, QString());
    const QByteArray old = readWholeFile(pdf);
    ASSERT_TRUE(old.startsWith("%PDF"));
    // Hidden files are listed too, so that a temporary file cannot escape the comparison by being
    // hidden.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    // Stays in force to the end of the test, so it hits the direct save below and then the save
    // behind the dialog's button.
    const SafeWriteFaultScope fault(GetParam());
    EXPECT_THROW(plat::writeImagePdf(pages, pdf, u"Secret12"_s), Exception);
    EXPECT_EQ(readWholeFile(pdf), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

    // The same failure once more, now as the user meets it: the exception becomes one box with the
    // path, and the window can still be closed.
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    presenter.expectDialog([&](QObject *dialog) {
        auto *w = static_cast<TfrmErrorDialog *>(dialog);
        return ExecWith(w, [w] {
            QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
            QTest::mouseClick(w->BitBtn2(), Qt::LeftButton);
        });
    });
    ShowErrorList(u"x\r"_s, u"2"_s, 1);
    FreeErrorDialog();
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"產製PDF失敗:無法產製PDF檔案:"_s + pdf);
    // Looks for the saver's temporary files by the mark in their names.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(u".zvsave-"_s).isEmpty());
    EXPECT_TRUE(env.opener.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(PdfWorkFolder()));
}

// Covers a save from creating the temporary file to renaming it over the target; a new step needs
// an entry here to be tested.
INSTANTIATE_TEST_SUITE_P(Steps, PdfSaverFaults,
                         ::testing::Values(plat::SafeWriteStep::Create, plat::SafeWriteStep::Write,
                                           plat::SafeWriteStep::Flush, plat::SafeWriteStep::Close,
                                           plat::SafeWriteStep::Rename));

// ---- The password dialog

// Runs AskPdfPassword with the steps inside the dialog's loop; returns its answer.
QString AskWith(ScriptedPresenter &presenter, const QString &defaultPassword,
                const std::function<void(TfrmPassWdSetUp *)> &steps)
{
    // The handler keeps references to its surroundings. That holds because AskPdfPassword runs the
    // dialog, and with it the steps, before this function returns.
    presenter.expectDialog([&](QObject *dialog) {
        auto *d = static_cast<TfrmPassWdSetUp *>(dialog);
        return ExecWith(d, [d, &steps] { steps(d); });
    });
    return AskPdfPassword(defaultPassword);
}

// Without a default password the box for it is hidden and unticked. The refusal leaves the dialog
// open, so the cancel click still reaches it and gives an empty answer.
TEST(PasswordDialog, OkAtOnceIsRefused)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    const QString answer = AskWith(presenter, QString(), [](TfrmPassWdSetUp *d) {
        EXPECT_FALSE(d->PanDefultPW->isVisible());
        EXPECT_FALSE(d->cbDefultPW->isChecked());
        QTest::mouseClick(d->btnLogin, Qt::LeftButton);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(answer.isEmpty());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"密碼需為8位以上英文數字！"_s);
    EXPECT_EQ(presenter.boxes()[0].caption, u"系統提示訊息"_s);
}

TEST(PasswordDialog, SevenAreRefusedEightEqualAccepted)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    const QString answer = AskWith(presenter, QString(), [](TfrmPassWdSetUp *d) {
        TypeText(d->cedtPasswd, u"abc1234"_s);
        TypeText(d->cedtConfPasswd, u"abc1234"_s);
        QTest::mouseClick(d->btnLogin, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), d->cedtPasswd);
        // The refusal keeps what was typed and puts the focus back on the first edit, so one more
        // letter in each makes seven into eight: abc1234X.
        TypeText(d->cedtPasswd, u"X"_s);
        TypeText(d->cedtConfPasswd, u"X"_s);
        QTest::mouseClick(d->btnLogin, Qt::LeftButton);
    });
    EXPECT_EQ(answer, u"abc1234X"_s);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"密碼需為8位以上英文數字！"_s);
}

// Both entries have eight characters, so the length rule is met and the comparison is what refuses
// them. Closing the window counts as cancelling and gives an empty answer.
TEST(PasswordDialog, DifferentEntriesAreRefused)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    const QString answer = AskWith(presenter, QString(), [](TfrmPassWdSetUp *d) {
        TypeText(d->cedtPasswd, u"abcd1234"_s);
        TypeText(d->cedtConfPasswd, u"abcd1235"_s);
        QTest::mouseClick(d->btnLogin, Qt::LeftButton);
        d->close();
    });
    EXPECT_TRUE(answer.isEmpty());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"兩次輸入的密碼不同，請再次確認！"_s);
}

TEST(PasswordDialog, TakesLettersAndDigitsOnlyUpToTen)
{
    TfrmPassWdSetUp d(nullptr);
    d.show();
    // Signs, blanks and ideographs are dropped one by one while the rest goes in, so four of the
    // typed characters remain.
    TypeText(d.cedtPasswd, u"ab!@ 中#1-Ｃ"_s);
    EXPECT_EQ(d.cedtPasswd->text(), u"ab1C"_s); // a full-width letter is taken in its half-width form
    d.cedtPasswd->clear();
    // Eleven characters are typed and the eleventh is dropped, which leaves ten and ten stars in
    // the mask.
    TypeText(d.cedtPasswd, u"1234567890A"_s);
    EXPECT_EQ(d.cedtPasswd->text(), u"1234567890"_s);
    EXPECT_EQ(d.cedtPasswd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.cedtPasswd->DisplayText(), u"**********"_s);

    // Held down, the show button shows the text; released, it is masked again.
    QTest::mousePress(d.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(d.cedtPasswd->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(d.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(d.cedtPasswd->echoMode(), QLineEdit::Password);
}

// While the box is ticked the default stands in both edits and cannot be changed, so Ok returns it
// at once. Unticking empties and frees both edits, and the user's own password is returned
// instead. No box is queued, so neither way may raise a message.
TEST(PasswordDialog, ADefaultPasswordFillsBothEditsUntilTheBoxIsUnticked)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    EXPECT_EQ(AskWith(presenter, u"123456789"_s,
                      [](TfrmPassWdSetUp *d) {
                          EXPECT_TRUE(d->PanDefultPW->isVisible());
                          EXPECT_TRUE(d->cbDefultPW->isChecked());
                          EXPECT_TRUE(d->cedtPasswd->isReadOnly());
                          EXPECT_EQ(d->cedtConfPasswd->text(), u"123456789"_s);
                          QTest::mouseClick(d->btnLogin, Qt::LeftButton);
                      }),
              u"123456789"_s);

    EXPECT_EQ(AskWith(presenter, u"123456789"_s,
                      [](TfrmPassWdSetUp *d) {
                          d->cbDefultPW->click();
                          EXPECT_FALSE(d->cedtPasswd->isReadOnly());
                          EXPECT_TRUE(d->cedtPasswd->text().isEmpty());
                          EXPECT_TRUE(d->cedtConfPasswd->text().isEmpty());
                          TypeText(d->cedtPasswd, u"Other123"_s);
                          TypeText(d->cedtConfPasswd, u"Other123"_s);
                          QTest::mouseClick(d->btnLogin, Qt::LeftButton);
                      }),
              u"Other123"_s);
}

} // namespace
