// The print window of media filings: reading a K01 file into the records data module and the
// outputs of the outer label and the delivery slip, with the scripted presenter, a printer
// list and a recording printer.
#include "DialogTestSupport.h"
#include "HostileFiles.h"
#include "K01Fixture.h"

#include "AESEncrypt.h"
#include "GradBtn.h"
#include "JRBEdit.h"
#include "PassWdSetUp.h"
#include "PdfExport.h"
#include "RadioGroup.h"
#include "ReportOutput.h"
#include "RptP03A4.h"
#include "RptP04A4.h"
#include "StructFile.h"
#include "TextCompat.h"
#include "VerifyPrint.h"
#include "ZelVerifyMenu.h"
#include "unitGetQob.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace k01test;

namespace {

// Compared whole with the box text. The locked-file message is kLocked, then the full path of the
// PDF, then kLockedEnd, so its line breaks count too.
const QString kNoPrinter = u"【您的電腦目前沒有任何印表機之作業環境，無法執行列印作業】"_s;
const QString kLocked = u"無法存取以下這個檔案:\r\n"_s;
const QString kLockedEnd = u"\r\n提醒您！請先關閉前次開啟的PDF檔，關閉後再點選ok鍵，以利繼續作業。"_s;

// Investor lines with the serials from first on.
QStringList Investors(int count, int first = 2)
{
    // Serials are padded to seven digits and run upwards: Investors(3) gives 0000002, 0000003 and
    // 0000004, and Investors(3, 5) gives 0000005 to 0000007. Every other field keeps the default
    // of Card03Values.
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        Card03Values v;
        v.serial = QString::number(first + i).rightJustified(7, u'0');
        lines << Card03(v);
    }
    return lines;
}

// The three header cards and three investors, so a read of this filing gives an IntCnt of 3. Tests
// that change the header or the number of investors build their own list.
const QStringList kFiling = QStringList{Card00(), Card01(), Card02()} + Investors(3);

QByteArray FileBytes(const QStringList &lines)
{
    // Every line ends in CR LF, the last one included. The enciphered test feeds these same bytes
    // to the cipher.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// A click as the user makes it: one action of the window, its failure shown as an error box.
void Click(TGradBtn *button)
{
    // Handlers called straight on the window, such as btn9Click in the busy test, do not pass
    // through this wrapper.
    plat::runHandler(button, [button] { button->Click(); });
}

// One report handed to the recording printer. The defaulted comparison lets whole vectors be
// checked at once, which covers order and number as well as content.
struct Printed
{
    QString title;
    int copies;
    bool operator==(const Printed &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which then
// read like "title x2" instead of a dump of bytes.
void PrintTo(const Printed &p, std::ostream *os)
{
    *os << p.title.toStdString() << " x" << p.copies;
}

// The dark pixels of each page image of a PDF (every third pixel of every third row); raises
// for a file that does not open with the password.
std::vector<int> PageInk(const QString &path, const QString &password)
{
    // Gets one entry per page, a zero for a page without a usable image, so its size is also the
    // page count of the PDF.
    std::vector<int> ink;
    QPDF pdf;
    // qpdf throws here when the password does not open the file. Tests rely on that in both
    // directions: EXPECT_NO_THROW with an empty password shows the PDF is not encrypted,
    // EXPECT_ANY_THROW shows that it is.
    pdf.processFile(QFile::encodeName(path).constData(), password.toUtf8().constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int dark = 0;
        for (auto &[name, image] : page.getImages()) {
            const auto width = size_t(image.getDict().getKey("/Width").getIntValue());
            const auto height = size_t(image.getDict().getKey("/Height").getIntValue());
            // qpdf_dl_all undoes lossy filters such as JPEG too, so the buffer holds plain samples
            // that can be indexed by pixel.
            const auto data = image.getStreamData(qpdf_dl_all);
            // The loop below reads three bytes per pixel. An image with less data, for example one
            // grey byte per pixel, is skipped, as indexing it as RGB would run past the buffer.
            if (data->getSize() < width * height * 3)
                continue;
            const unsigned char *rgb = data->getBuffer();
            for (size_t y = 0; y < height; y += 3)
                for (size_t x = 0; x < width; x += 3) {
                    // Rows follow each other without padding. With a width of 100, the pixel at x
                    // = 6, y = 3 starts at byte (3 * 100 + 6) * 3 = 918.
                    const unsigned char *p = rgb + (y * width + x) * 3;
                    if (qGray(p[0], p[1], p[2]) < 128)
                        ++dark;
                }
        }
        ink.push_back(dark);
    }
    return ink;
}

// Builds the window without showing it and calls FormShow by hand, so most tests click buttons on
// a hidden window. Expected dialogs, files and boxes are queued on the presenter before the click
// that needs them, and TearDown checks that none is left over.
class PrintWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slip needs this table from the program folder; one test removes it to make the slip
        // fail. If the copy fails, SetUp ends here and the test body is not run, though TearDown
        // still is.
        ASSERT_TRUE(QFile::copy(QStringLiteral(K01_SHIPPED_FILES_DIR "/TaxAdd.dat"), TaxAddPath()));
        // One name is enough, but the list may not be empty: without a printer even the PDF output
        // is refused.
        plat::setPrinterNames(QStringList{u"PDF"_s});
        // Records the title and the copies instead of printing. The function holds this fixture's
        // address, so TearDown has to take it out again before the fixture goes.
        plat::setReportPrinter([this](const plat::Report &report, const plat::PrinterChoice &choice) {
            printed.push_back({report.title, choice.copies});
        });
        window = std::make_unique<TVerifyPrinter>(nullptr);
        // The main window's print item reaches the window through this global, which the menu test
        // checks by comparing the shown dialog with window.get().
        VerifyPrinter = window.get();
        window->FormShow();
    }
    void TearDown() override
    {
        // Cleared before the window is destroyed, so the global never points at a deleted object.
        VerifyPrinter = nullptr;
        window.reset();
        FreeQobForm();
        // The remover set by the locked-PDF test refers to locals of that test, which no longer
        // exist here, so it must not stay installed for the next test.
        SetPdfTargetRemover({});
        plat::setReportPrinter({});
        plat::setPrinterNames(std::nullopt);
        // Catches an answer that was queued but never asked for, for example a password dialog
        // that the window did not open.
        EXPECT_TRUE(presenter.allAnswered());
        EXPECT_EQ(WorkCopies(), QStringList()); // on every path
    }

    QString TaxAddPath() const { return env.tree.programDir() + u"/TaxAdd.dat"_s; }
    QString PdfFolder() const { return env.uploadRoot() + u"PDF/114/K01/"_s; }
    QString PdfName(const QString &what) const
    {
        return PdfFolder() + u"114-"_s + Ban + u"-K01-"_s + what + u".pdf"_s;
    }
    // A folder that does not exist lists as empty, so comparing with an empty list holds whether
    // or not the window created the folder.
    QStringList Pdfs() const { return QDir(PdfFolder()).entryList(QDir::Files); }
    QStringList WorkCopies() const
    {
        // Hidden files are listed as well, so a work copy whose name matches cannot escape the
        // check by being hidden.
        return QDir(env.tree.programDir() + u"/Temp"_s).entryList({u"ZELK*"_s}, QDir::Files | QDir::Hidden);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const plat::MessageBoxRequest &box : presenter.boxes())
            texts << box.text;
        return texts;
    }

    // The K01 file named by its business number in the program's parent folder.
    QString WriteK01(const QStringList &lines) const
    {
        return env.tree.write(u"ZEL/"_s + Ban + u".K01"_s, FileBytes(lines));
    }
    void Read(const QString &file)
    {
        // The answer is queued first, because the click opens the file dialog and reads the file
        // before it returns.
        presenter.expectFile(file);
        Click(window->OpenFileBtn);
    }
    bool PrintButtonsEnabled() const
    {
        return window->btn8->isEnabled() && window->btn9->isEnabled() && window->AllPrintBtn->isEnabled();
    }
    // Not the negation of PrintButtonsEnabled: if only some of the three buttons are enabled, both
    // functions return false and either check fails.
    bool PrintButtonsDisabled() const
    {
        return !window->btn8->isEnabled() && !window->btn9->isEnabled() && !window->AllPrintBtn->isEnabled();
    }
    void AnswerPassword(const QString &password)
    {
        // The password is captured by value, since the dialog opens only on a later click, when
        // this function has already returned.
        presenter.expectDialog([password](QObject *dialog) {
            auto *pw = qobject_cast<TfrmPassWdSetUp *>(dialog);
            EXPECT_NE(pw, nullptr);
            // EXPECT_NE does not stop the lambda, so the null case has to leave before pw is used.
            if (!pw)
                return 0;
            return ExecWith(pw, [pw, password] {
                TypeText(pw->cedtPasswd, password);
                TypeText(pw->cedtConfPasswd, password);
                QTest::mouseClick(pw->btnLogin, Qt::LeftButton);
            });
        });
    }

    // Members are destroyed in reverse order, so the scope ends before the presenter it refers to,
    // and the environment outlives both.
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope{presenter};
    std::unique_ptr<TVerifyPrinter> window;
    std::vector<Printed> printed;
};

} // namespace

TEST_F(PrintWindow, IsBuiltAsDesignedWithThePrintButtonsDisabledUntilAFileIsRead)
{
    EXPECT_EQ(window->size(), QSize(520, 345));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(182, 201, 188));
    EXPECT_EQ(window->font().family(), u"細明體"_s);
    EXPECT_FALSE(window->windowTitle().isEmpty());
    struct Group
    {
        TRadioGroup *group;
        QString caption;
        QStringList items;
        int index;
    };
    // The last column is the choice preselected in a new window: settled case, save as PDF, one
    // copy, no encryption. Tests that do not touch a group depend on these values.
    const std::vector<Group> groups = {
        {window->rgCaseType, u"列印選項"_s, {u"結算案件"_s, u"決算案件"_s}, 0},
        {window->rgPrnType, u"列印方式"_s, {u"另存PDF檔"_s, u"預覽列印"_s, u"直接列印"_s}, 0},
        {window->rgPrnPage, u"列印份數"_s, {u"一式一份"_s, u"一式二份"_s}, 0},
        {window->rgPdfPassWd, u"PDF檔案加密"_s, {u"加密"_s, u"不加密"_s}, 1},
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group &g = groups[i];
        EXPECT_EQ(g.group->title(), g.caption);
        EXPECT_EQ(g.group->Items(), g.items);
        EXPECT_EQ(g.group->ItemIndex(), g.index) << g.caption.toStdString();
        if (i > 0) { // side by side, in this order
            EXPECT_GT(g.group->x(), groups[i - 1].group->x());
        }
        EXPECT_EQ(g.group->y(), groups[0].group->y());
    }
    struct Button
    {
        TGradBtn *button;
        QString caption;
    };
    const std::vector<Button> buttons = {
        {window->OpenFileBtn, u"　 讀　　　　　　　　　　檔"_s},
        {window->btn8, u" 媒         體         外         標         籤"_s},
        {window->btn9, u"  媒     體     檔     案     遞     送     單"_s},
        {window->AllPrintBtn, u"　　 全　　　　部　　　　列　　　　印 &AllPrint"_s},
        {window->GradBtn1, u"　 結　　　　　　　　　　束 &Close"_s},
        {window->CloseBtn, u"　 結　　　　　　　　　　束 &Close"_s},
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].button->Caption(), buttons[i].caption);
        if (i > 0) { // one under the other, below the choices
            // Positions are mapped to the window, so they can be compared even if the buttons have
            // different parents.
            EXPECT_GT(buttons[i].button->mapTo(window.get(), QPoint()).y(),
                      buttons[i - 1].button->mapTo(window.get(), QPoint()).y());
        }
    }
    EXPECT_GT(window->OpenFileBtn->mapTo(window.get(), QPoint()).y(),
              window->rgCaseType->y() + window->rgCaseType->height());
    EXPECT_GE(window->CloseBtn->mapTo(window.get(), QPoint()).y(), 345); // out of sight
    EXPECT_LE(window->GradBtn1->mapTo(window.get(), QPoint()).y() + window->GradBtn1->height(), 345);

    EXPECT_TRUE(PrintButtonsDisabled());
    EXPECT_TRUE(window->OpenFileBtn->isEnabled());
    presenter.expectFile(std::nullopt); // a cancelled choice reads nothing
    Click(window->OpenFileBtn);
    EXPECT_TRUE(PrintButtonsDisabled());

    Read(WriteK01(kFiling));
    EXPECT_TRUE(PrintButtonsEnabled());
    window->FormShow(); // shown again: the verify road may have loaded other records since
    EXPECT_TRUE(PrintButtonsDisabled());
}

TEST_F(PrintWindow, PlainFileLoadsWithoutTheTaxNumberAndTheSlipCountsItsInvestors)
{
    // With 250 investors IntCnt and the loaded records differ clearly: the count covers the whole
    // file, while srPage13C3 holds one record.
    Read(WriteK01(QStringList{Card00(), Card01(), Card02()} + Investors(250)));
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_TRUE(PrintButtonsEnabled());
    EXPECT_EQ(window->BAN, Ban);
    EXPECT_EQ(window->IntCnt, 250);
    TdmAllPages &dm = *dmAllPages;
    EXPECT_FALSE(dm.sfK01->Active());
    EXPECT_EQ(dm.FMainBAN, Ban);
    EXPECT_EQ(dm.srPage13C0->Count(), 1);
    EXPECT_EQ(dm.srPage13C1->Count(), 1);
    EXPECT_EQ(dm.srPage13C2->Count(), 1);
    EXPECT_EQ(dm.srPage13C3->Count(), 1); // the file ends at the first investor

    Click(window->btn9); // "另存PDF檔", "不加密"
    EXPECT_EQ(Pdfs(), QStringList{u"114-04595257-K01-媒體檔案遞送單.pdf"_s});
    EXPECT_NO_THROW(PageInk(PdfName(u"媒體檔案遞送單"_s), QString()));
    // The inner path() turns the PDF's name into its folder. Qt reports the rights of the current
    // user as both Owner and User flags, so this is mode 0700, and the check of the file below is
    // 0600.
    EXPECT_EQ(QFileInfo(QFileInfo(PdfName(u"媒體檔案遞送單"_s)).path()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser); // the PDF folder is the filer's own
    EXPECT_EQ(QFileInfo(PdfName(u"媒體檔案遞送單"_s)).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_NE(window->QRP04A4, nullptr); // kept after a PDF
    EXPECT_EQ(window->QRP04A4->QRLabel38->text, u"共計 1 片 250 件"_s);
    EXPECT_EQ(window->QRP04A4->qrlRpTitle->text, u"投資人明細及分配盈餘表"_s);
    EXPECT_EQ(window->QRP04A4->qrlYR->text, u"114"_s);
    EXPECT_EQ(plat::trim(window->QRP04A4->qrlBusinessName->text), u"永豐精密科技股份有限公司"_s);
    EXPECT_TRUE(window->btn9->isEnabled());
    ASSERT_EQ(env.opener.opened.size(), 1u);
    EXPECT_EQ(env.opener.opened[0].toLocalFile(), PdfName(u"媒體檔案遞送單"_s));
}

// A FIFO or a device chosen as the K01 file is refused before anything reads it: the window
// does not block, and nothing is loaded.
TEST_F(PrintWindow, AFileThatIsNotARegularFileIsRefusedAtOnce)
{
    using namespace std::chrono_literals;
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a read without a check of the file type would hang on either.
    const QString fifo = env.tree.root() + u"/ZEL/"_s + Ban + u".K01"_s;
    const QString zero = env.tree.root() + u"/ZEL/zero.K01"_s;
    ASSERT_TRUE(makeFifo(fifo));
    // The link has an ordinary K01 name, so the refusal has to come from what it points to, not
    // from its name.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    for (const QString &path : {fifo, zero}) {
        presenter.expectBox(plat::Ok);
        {
            // The inner block ends the deadline right after the read, so the checks that follow
            // are not timed.
            Deadline deadline(1s, "Reading a hostile file in the print window");
            Read(path);
        }
        // Must be an ASSERT: constLast on an empty list is undefined.
        ASSERT_FALSE(BoxTexts().isEmpty());
        EXPECT_TRUE(BoxTexts().constLast().contains(u"不是一般檔案"_s)) << qPrintable(BoxTexts().constLast());
        EXPECT_TRUE(PrintButtonsDisabled());
    }
}

// Regression: without an investor of serial "0000002" every line of the file was counted.
TEST_F(PrintWindow, WithoutTheFirstInvestorSerialTheInvestorRecordsAreCounted)
{
    // Five lines, two headers and the investors 0000005 to 0000007. The expected count is 3, so
    // the header lines must not be included.
    Read(WriteK01(QStringList{Card01(), Card02()} + Investors(3, 5)));
    EXPECT_EQ(window->IntCnt, 3);
    Click(window->btn9);
    ASSERT_NE(window->QRP04A4, nullptr);
    EXPECT_EQ(window->QRP04A4->QRLabel38->text, u"共計 1 片 3 件"_s);
    EXPECT_EQ(window->QRP04A4->qrlBAN->text, Ban); // from card 01: the file has no card 00
    EXPECT_TRUE(window->QRP04A4->qrlBusinessName->text.isEmpty());
}

TEST_F(PrintWindow, EncipheredFileIsReadUnderTheRightNumberOnly)
{
    const QString sealed = env.tree.root() + u"/ZEL/"_s + Ban + u".K01"_s;
    TAESEncrypt cipher;
    cipher.SetPW(QByteArray("A12345678"));
    cipher.EncryptByString(FileBytes(kFiling));
    cipher.SaveToFile(sealed);
    // Queues the answer to one number dialog; an empty number stands for the user cancelling. The
    // check of the work copy sits inside the dialog because the copy exists only while the read is
    // in progress.
    auto answer = [this](const QString &number) {
        presenter.expectDialog([this, number](QObject *dialog) {
            auto *qob = qobject_cast<TfrmGetQob *>(dialog);
            EXPECT_NE(qob, nullptr);
            // The work copy that will hold the deciphered data is the owner's alone.
            const QStringList copies = WorkCopies();
            EXPECT_EQ(copies.size(), 1);
            // Zeroed, so the mode comparison below works on a defined value even if stat fails.
            struct stat st
            {
            };
            if (!copies.isEmpty()) {
                const QString path = env.tree.programDir() + u"/Temp/"_s + copies[0];
                EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
                // The mask drops the file type bits and leaves the permissions, which must be read
                // and write for the owner alone.
                EXPECT_EQ(st.st_mode & 0777, 0600u);
            }
            if (!qob || number.isEmpty())
                return int(plat::mrCancel);
            qob->QobNo = number;
            return int(plat::mrOk);
        });
    };

    answer(u"A12345678"_s);
    Read(sealed);
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_TRUE(PrintButtonsEnabled());
    EXPECT_EQ(dmAllPages->srPage13C1->Count(), 1);
    EXPECT_EQ(window->IntCnt, 3);

    // Same file, one character of the number changed. The buttons were enabled by the read before,
    // so this also shows that a failed read withdraws them.
    answer(u"B12345678"_s);
    presenter.expectBox(plat::Ok);
    Read(sealed);
    EXPECT_EQ(BoxTexts(), QStringList{u"密碼錯誤，解密失敗！"_s});
    EXPECT_EQ(presenter.boxes().back().icon, plat::MsgIcon::Error);
    EXPECT_TRUE(PrintButtonsDisabled());
    EXPECT_EQ(WorkCopies(), QStringList());

    answer(QString()); // the number is not given
    Read(sealed);
    // Still the one box from the wrong number: cancelling the dialog adds no message.
    EXPECT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(PrintButtonsDisabled());
}

TEST_F(PrintWindow, CopiesAndEncryptionAreOfferedOnlyForTheirOutput)
{
    struct Row
    {
        int output;
        bool copies, encryption;
    };
    // A new window starts at output 0, so the first row is a real change. Output 2 comes twice to
    // show that the copies choice returns after having been hidden.
    const Row rows[] = {{2, true, false}, {0, false, true}, {1, false, false}, {2, true, false}};
    for (const Row &row : rows) {
        window->rgPrnType->Button(row.output)->click(); // as the user picks it
        // isVisibleTo asks whether the group would show if the window did; isVisible would be
        // false throughout, as the window is not shown here.
        EXPECT_EQ(window->rgPrnPage->isVisibleTo(window.get()), row.copies) << row.output;
        EXPECT_EQ(window->rgPdfPassWd->isVisibleTo(window.get()), row.encryption) << row.output;
    }
    window->FormShow();
    EXPECT_TRUE(window->rgPrnPage->isVisibleTo(window.get()));
}

TEST_F(PrintWindow, EncryptionWithACancelledPasswordMakesNothing)
{
    Read(WriteK01(kFiling));
    window->rgPdfPassWd->SetItemIndex(0); // "加密"
    for (TGradBtn *button : {window->btn8, window->btn9, window->AllPrintBtn}) {
        // One dialog per button, so printing all asks for a single password and not one for each
        // report.
        presenter.expectDialog([](QObject *dialog) {
            EXPECT_NE(qobject_cast<TfrmPassWdSetUp *>(dialog), nullptr);
            return int(plat::mrCancel);
        });
        Click(button);
    }
    EXPECT_EQ(Pdfs(), QStringList());
    EXPECT_TRUE(env.opener.opened.empty());
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_TRUE(PrintButtonsEnabled());
}

TEST_F(PrintWindow, AllAsOnePdfHoldsTheLabelFirstAndTheSlipSecond)
{
    Read(WriteK01(kFiling));
    window->rgCaseType->SetItemIndex(1); // "決算案件"
    window->rgPdfPassWd->SetItemIndex(0);
    AnswerPassword(u"Secret12"_s);
    Click(window->AllPrintBtn);
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_EQ(Pdfs(), QStringList{u"114-04595257-K01-全部報表.pdf"_s});
    const QString all = PdfName(u"全部報表"_s);
    // The empty password must fail first; otherwise the success with the right one would not prove
    // encryption.
    EXPECT_ANY_THROW(PageInk(all, QString()));
    const std::vector<int> ink = PageInk(all, u"Secret12"_s);
    ASSERT_EQ(ink.size(), 2u);
    EXPECT_GT(ink[0], 100);        // the label: a frame and a few captions
    // Tells the pages apart without reading text. If the label has 200 dark samples the slip needs
    // more than 600, so swapped pages fail.
    EXPECT_GT(ink[1], 3 * ink[0]); // the slip: a page of frames and captions
    // The label took the case type of this window.
    ASSERT_NE(window->QRP03A4, nullptr);
    EXPECT_FALSE(window->QRP03A4->qrl1->visible);
    EXPECT_TRUE(window->QRP03A4->qrl2->visible);
    ASSERT_EQ(env.opener.opened.size(), 1u);
    EXPECT_EQ(env.opener.opened[0].toLocalFile(), all);
    EXPECT_TRUE(PrintButtonsEnabled());
}

TEST_F(PrintWindow, ALockedPdfIsAskedAboutUntilItIsFreedOrTheUserCancels)
{
    Read(WriteK01(kFiling));
    QDir().mkpath(PdfFolder());
    const QString slip = PdfName(u"媒體檔案遞送單"_s);
    const QString all = PdfName(u"全部報表"_s);
    for (const QString &path : {slip, all}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("held open");
    }
    // The first attempt sees 2 and refuses, the second sees 1 and refuses, the third sees 0 and
    // removes the file. That makes two questions, matching the two boxes expected below.
    int refusals = 2; // the viewer lets the slip go after the second question
    SetPdfTargetRemover([&](const QString &name) {
        if (name == all || (name == slip && refusals-- > 0))
            return false;
        return QFile::remove(name);
    });

    presenter.expectBox(plat::Ok);
    presenter.expectBox(plat::Ok);
    Click(window->btn9);
    EXPECT_EQ(BoxTexts(), (QStringList{kLocked + slip + kLockedEnd, kLocked + slip + kLockedEnd}));
    EXPECT_NO_THROW(PageInk(slip, QString()));

    presenter.expectBox(plat::Cancel);
    Click(window->AllPrintBtn);
    ASSERT_EQ(presenter.boxes().size(), 3u);
    EXPECT_EQ(presenter.boxes()[2].text, kLocked + all + kLockedEnd);
    EXPECT_EQ(presenter.boxes()[2].buttons, unsigned(plat::Ok | plat::Cancel));
    // After Cancel the old file keeps its content, so nothing was written over it.
    EXPECT_EQ(readWholeFile(all), QByteArray("held open"));
    EXPECT_EQ(env.opener.opened.size(), 1u); // only the slip
}

TEST_F(PrintWindow, WithoutAPrinterNoOutputIsMadeNotEvenAPdf)
{
    Read(WriteK01(kFiling));
    plat::setPrinterNames(QStringList());
    // Encryption is chosen but no password dialog is queued, so the printer has to be checked
    // before the password is asked for.
    window->rgPdfPassWd->SetItemIndex(0);
    for (int output = 0; output < 3; ++output) {
        window->rgPrnType->SetItemIndex(output);
        for (TGradBtn *button : {window->btn8, window->btn9, window->AllPrintBtn}) {
            presenter.expectBox(plat::Ok);
            Click(button);
        }
    }
    // Three outputs times three buttons, one box for each click; printing all complains once, not
    // once per report.
    ASSERT_EQ(presenter.boxes().size(), 9u);
    for (const plat::MessageBoxRequest &box : presenter.boxes()) {
        EXPECT_EQ(box.text, kNoPrinter);
        EXPECT_EQ(box.icon, plat::MsgIcon::Error);
    }
    EXPECT_EQ(Pdfs(), QStringList());
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(env.opener.opened.empty());
}

TEST_F(PrintWindow, PreviewShowsTheLabelThenTheSlip)
{
    Read(WriteK01(kFiling));
    window->rgPrnType->SetItemIndex(1);
    QStringList previews;
    // The same answer is queued twice. It may capture previews by reference because both dialogs
    // open and close within the click below.
    for (int i = 0; i < 2; ++i)
        presenter.expectDialog([&](QObject *dialog) {
            EXPECT_EQ(dialog->objectName(), u"ReportPreview"_s);
            previews << qobject_cast<QWidget *>(dialog)->windowTitle();
            return 0;
        });
    Click(window->AllPrintBtn);
    EXPECT_EQ(previews, (QStringList{u"媒體外標籤"_s, u"媒體檔案遞送單"_s}));
    EXPECT_EQ(window->QRP03A4, nullptr); // freed after a preview
    EXPECT_EQ(window->QRP04A4, nullptr);
    EXPECT_EQ(Pdfs(), QStringList());
}

TEST_F(PrintWindow, DirectPrintAsksForThePrinterOnceAndPrintsTheChosenCopies)
{
    Read(WriteK01(kFiling));
    window->rgPrnType->SetItemIndex(2);
    window->rgPrnPage->SetItemIndex(1); // "一式二份"
    // A single answer for two reports: a second question about the printer would find nothing
    // queued.
    presenter.expectPrint(true);
    Click(window->AllPrintBtn);
    EXPECT_EQ(printed, (std::vector<Printed>{{u"媒體外標籤"_s, 2}, {u"媒體檔案遞送單"_s, 2}}));

    window->rgPrnPage->SetItemIndex(0);
    presenter.expectPrint(true);
    Click(window->btn8);
    presenter.expectPrint(false); // cancelled: nothing printed
    Click(window->btn9);
    // The list keeps growing through the test: two entries from printing all, one from the label,
    // none from the cancelled slip.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[2], (Printed{u"媒體外標籤"_s, 1}));
    EXPECT_EQ(Pdfs(), QStringList());
}

TEST_F(PrintWindow, AFailingSlipIsPassedOverAloneButStopsTheCombinedPdf)
{
    Read(WriteK01(kFiling));
    ASSERT_TRUE(QFile::remove(TaxAddPath())); // the slip's tax-office table cannot be read
    // No box is queued here: printed alone, the failing slip leaves neither a message nor a file,
    // and the button is usable again.
    Click(window->btn9);
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_EQ(Pdfs(), QStringList());
    EXPECT_TRUE(window->btn9->isEnabled());

    presenter.expectBox(plat::Ok);
    Click(window->AllPrintBtn);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(presenter.boxes()[0].text.startsWith(u"產製PDF失敗:"_s));
    // Longer than the prefix alone, so some reason follows it; the wording of that reason is left
    // open.
    EXPECT_GT(presenter.boxes()[0].text.size(), u"產製PDF失敗:"_s.size());
    EXPECT_EQ(Pdfs(), QStringList()); // neither the combined PDF nor the label alone
    EXPECT_TRUE(env.opener.opened.empty());
    EXPECT_TRUE(PrintButtonsEnabled());
    EXPECT_FALSE(window->Busy());
}

TEST_F(PrintWindow, NoOtherWorkStartsWhileAPrintRuns)
{
    Read(WriteK01(kFiling));
    window->rgPrnType->SetItemIndex(1);
    bool busy = false;
    // Runs while the preview is open, with the handler of btn8 still on the call stack. This is
    // the moment at which a second action could start.
    presenter.expectDialog([&](QObject *) {
        busy = window->Busy();
        // Neither asks anything: the presenter fails the test on any file dialog or box.
        window->OpenFileBtnClick();
        // The handlers are called directly as well as by a click, so the refusal has to hold in
        // the handlers themselves and not only through disabled buttons.
        window->btn9Click();
        window->AllPrintBtnClick();
        Click(window->OpenFileBtn);
        return 0;
    });
    Click(window->btn8);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(presenter.fileRequests().size(), 1u); // the read's own
}

TEST_F(PrintWindow, TheMainWindowsPrintItemShowsItModally)
{
    TZelVerifyForm form;
    QAction *item = form.MenuItem(u"Print1"_s);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), u"列  印  報  表  &Print"_s);
    EXPECT_TRUE(item->isEnabled());
    QObject *shown = nullptr;
    presenter.expectDialog([&](QObject *dialog) {
        shown = dialog;
        return int(plat::mrCancel);
    });
    item->trigger();
    EXPECT_EQ(shown, window.get());
}

TEST_F(PrintWindow, BothCloseButtonsEndTheModalWindow)
{
    for (TGradBtn *button : {window->GradBtn1, window->CloseBtn}) {
        // Read anew in each round, because showing the window disables the buttons; without
        // enabled buttons beforehand, disabledWhenShown would prove nothing.
        Read(WriteK01(kFiling));
        bool disabledWhenShown = false;
        EXPECT_EQ(ExecWith(window.get(),
                           [&] {
                               // Noted before the click, while the window is open, and checked
                               // only after it has closed.
                               disabledWhenShown = PrintButtonsDisabled();
                               Click(button);
                           }),
                  int(plat::mrCancel));
        EXPECT_TRUE(disabledWhenShown);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(PrintWindow, Picture)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(PrintButtonsDisabled()); // showing runs FormShow
    const QImage image = SaveWindowPng(window.get(), u"VerifyPrinter"_s);
    window->hide();
    // The picture is measured in device pixels. At a ratio of 2 it is 1040 x 690, which divides
    // back to 520 x 345.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(520, 345));
    EXPECT_TRUE(ShowsSomething(image));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(182, 201, 188)); // the window's own background
    window->show();
    EXPECT_TRUE(ShowsAllItsTexts(window.get())); // "另存PDF檔": the encryption choice shows
    // The encryption and copies choices are not shown together, so the texts are checked once for
    // each output to cover both groups.
    window->rgPrnType->Button(2)->click();       // "直接列印": the copies choice shows
    EXPECT_TRUE(ShowsAllItsTexts(window.get()));
    window->hide();
}
