/*
 * Drives the receipt code from the encoded file on disk to the finished PDF, preview or print.
 * Receipts are written into a temporary tree, then read directly with ReadReceiptFile or offered
 * by the dialog that ShowReceiptSelect opens; the report tests fill a TQRP05A4 by hand instead. No
 * dialog waits for a user: answers are queued on a ScriptedPresenter beforehand, and the answer to
 * an inner dialog is queued inside the outer one's callback, before the click that opens it. The
 * path getters are called after ShowReceiptSelect, and the printer and PDF remover hooks are put
 * back before their tests end.
 */
#include "DialogTestSupport.h"

#include "GradBtn.h"
#include "JRBEdit.h"
#include "PassWdSetUp.h"
#include "PdfExport.h"
#include "RptP05A4.h"
#include "ScriptedPresenter.h"
#include "UpLoadSteps.h"
#include "unitRptSelect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QTest>

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only the company and the organisation vary; the other values are fixed, so the tests can expect
// them literally. Both arguments are pasted in without escaping and must hold no markup
// characters. The Date value carries date and time together, parted by one space.
QString Reply(const QString &corp, const QString &org = u"A01"_s)
{
    return u"<TAX><Code>0</Code><Msg>ok</Msg><Date>1140531 093005</Date><DataList>"
           u"<Data Name=\"datayr\">114</Data><Data Name=\"org\">"_s +
           org + u"</Data><Data Name=\"pfn\">PFN0001</Data><Data Name=\"corporation\">"_s + corp +
           u"</Data><Data Name=\"securityid\">SEC123</Data><Data Name=\"flgtms\">2</Data></DataList></TAX>"_s;
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test is marked as failed but runs on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates no folders, so the path has to exist first; callers can name a folder
    // that nothing has made yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The line break occurs twice: once inside the encoded text and once in plain form after the
// base64.
QByteArray Encoded(const QString &line)
{
    return (line + u"\r\n"_s).toUtf8().toBase64() + "\r\n";
}

// A receipt as the upload writes it; returns its file name.
QString WriteReceipt(const QString &ban, const QString &corp)
{
    const QString name = ReceiptFileName(ban, corp);
    // The business number and the company both go into the name, so two companies under one number
    // give two files. The folder is asked for with "K", while the dialogs are opened with "K01";
    // both lead to the same place.
    WriteBytes(ReceiptFolder(u"K"_s) + name, Encoded(ReceiptLine(ban, Reply(corp), u"37"_s)));
    return name;
}

// Copies the texts, so a test can compare them after the dialog's callback has returned.
QStringList Items(const TfrmRptSelect &form)
{
    QStringList items;
    for (int i = 0; i < form.clxBANList->count(); ++i)
        items << form.clxBANList->item(i)->text();
    return items;
}

// Goes through the form's own button instead of setting check states, so the select-all handler is
// exercised too.
void TickAll(TfrmRptSelect *form)
{
    form->gbtnSelAll->Click();
}

// qpdf throws for a wrong password, but also for an absent or damaged file, so false alone proves
// little. The password test therefore checks first that the file exists and afterwards that the
// right password opens it. A file without encryption opens with the empty password.
bool OpensWith(const QString &path, const QString &password)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData(), password.toUtf8().constData());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// ---- Receipt files

TEST(ReceiptFile, ReadsTheTenFieldsTheUploadWrote)
{
    DialogEnv env;
    // The single and the double space inside the name must come back unchanged.
    const QString name = WriteReceipt(u"12345675"_s, u"甲 乙  公司"_s);
    QStringList fields;
    QString error;
    ASSERT_TRUE(ReadReceiptFile(ReceiptFolder(u"K"_s) + name, fields, error)) << error.toStdString();
    // The order is that of the receipt line, not of the reply: number, company, org, pfn, year,
    // securityid, date, time, flgtms, count. The reply's "1140531 093005" has become two fields,
    // and the 37 comes from the caller, not from the reply.
    EXPECT_EQ(fields, (QStringList{u"12345675"_s, u"甲 乙  公司"_s, u"A01"_s, u"PFN0001"_s, u"114"_s,
                                   u"SEC123"_s, u"1140531"_s, u"093005"_s, u"2"_s, u"37"_s}));
}

// Regression: a U+FEFF that begins the receipt line vanished in decoding.
TEST(ReceiptFile, AFieldKeepsALeadingFeff)
{
    DialogEnv env;
    const QString path = env.tree.root() + u"/feff.rpt"_s;
    // In UTF-8 this character is the bytes EF BB BF, the same as a byte order mark, which decoders
    // commonly drop at the start of a text. The other nine fields are there so that the field
    // count is right.
    WriteBytes(path, Encoded(u"\uFEFF12345675|2|3|4|5|6|7|8|9|10"_s));
    QStringList fields;
    QString error;
    ASSERT_TRUE(ReadReceiptFile(path, fields, error)) << error.toStdString();
    EXPECT_EQ(fields.value(0), u"\uFEFF12345675"_s);
}

TEST(ReceiptFile, DamagedOversizedAndHostileFilesAreRefused)
{
    DialogEnv env;
    const QString dir = env.tree.root() + u"/bad/"_s;
    struct Case
    {
        const char *name;
        // A QByteArray and not a C string, because the binary case begins with a zero byte and
        // needs its explicit length of 4.
        QByteArray bytes;
    };
    // Nine and eleven fields enclose the one accepted count, ten. The "not utf-8" case is proper
    // base64 and has ten fields, so only the text decoding can refuse it. The oversized case is a
    // single byte over the limit.
    const std::vector<Case> cases = {
        {"nine fields", Encoded(u"1|2|3|4|5|6|7|8|9"_s)},
        {"eleven fields", Encoded(u"1|2|3|4|5|6|7|8|9|10|11"_s)},
        {"not base64", QByteArray("!!!!not base64***\r\n")},
        {"bad padding", QByteArray("QUJD=QUJD\r\n")},
        {"high bytes", QByteArray("QUJD\xff\xfe")},
        {"not utf-8", QByteArray("1|2|3|4|5|6|7|8|9|\xff\xfe").toBase64()},
        {"empty", QByteArray()},
        {"oversized", QByteArray(MaxReceiptFileSize + 1, 'A')},
        {"binary", QByteArray("\x00\x01\x02\x03", 4)},
    };
    for (const Case &c : cases) {
        const QString path = dir + QString::fromLatin1(c.name) + u".rpt"_s;
        WriteBytes(path, c.bytes);
        // Starts with an entry so that the check below shows a refused file clears the list,
        // rather than leaving an earlier receipt's fields in it.
        QStringList fields{u"stale"_s};
        QString error;
        EXPECT_FALSE(ReadReceiptFile(path, fields, error)) << c.name;
        EXPECT_TRUE(fields.isEmpty()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    QStringList fields;
    QString error;
    EXPECT_FALSE(ReadReceiptFile(dir + u"missing.rpt"_s, fields, error));
    // A folder can carry a receipt's name; it exists, yet must be refused like an absent file.
    QDir().mkpath(dir + u"folder.rpt"_s);
    EXPECT_FALSE(ReadReceiptFile(dir + u"folder.rpt"_s, fields, error));
}

// ---- The list

TEST(ReceiptList, ListsValidLowerCaseReceiptsOnceAndSorted)
{
    DialogEnv env;
    // Written in another order than the expected one, so the sorting shows. Within one number 乙
    // (U+4E59) comes before 甲 (U+7532).
    WriteReceipt(u"12345675"_s, u"乙公司"_s);
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    WriteReceipt(u"04595257"_s, u"丙公司"_s);
    const QString folder = ReceiptFolder(u"K"_s);
    WriteBytes(folder + u"12345678壞號.rpt"_s, Encoded(u"x"_s));       // invalid business number
    WriteBytes(folder + u"12345675大寫.RPT"_s, Encoded(u"x"_s));       // capitals
    WriteBytes(folder + u"12345675乙公司.old.rpt"_s, Encoded(u"x"_s)); // same item as 乙公司
    WriteBytes(folder + u"12345675其他.txt"_s, Encoded(u"x"_s));

    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QStringList items;
    QString pdfFolder;
    // The callback stands in for the user while the dialog is up, and its return value is the
    // dialog's result. ASSERT macros cannot be used in a lambda that returns a value, hence the
    // EXPECT followed by an early return.
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 0;
        items = Items(*form);
        EXPECT_EQ(form->windowTitle(), u"列印收執聯"_s);
        // The defaults: print type 0 makes PDFs, 1 previews and 2 prints. For the password choice
        // 0 means with a password and 1 without, as the menu tests further down show.
        EXPECT_EQ(form->PrnType(), 0);
        EXPECT_EQ(form->PdfPassWd(), 1);
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    EXPECT_TRUE(presenter.allAnswered());
    EXPECT_EQ(items, (QStringList{u"04595257丙公司"_s, u"12345675乙公司"_s, u"12345675甲公司"_s}));
    EXPECT_EQ(ReceiptSelectFolder(), ReceiptFolder(u"K"_s));
    EXPECT_EQ(ReceiptPdfFolder(), GetUploadPath() + u"PDF/114/K01/"_s);
    // The name is built as year, business number, media type and the fixed title, joined by
    // hyphens, inside a folder for the year and the media type.
    EXPECT_EQ(ReceiptPdfFileName(u"12345675"_s),
              GetUploadPath() + u"PDF/114/K01/114-12345675-K01-申報成功收執聯.pdf"_s);
}

TEST(ReceiptList, AHostileMediaTypeDoesNotLeaveTheUploadRoot)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([](QObject *) { return int(plat::mrClose); });
    // The media type takes part in building folder names, so parent steps in it must not reach the
    // path.
    ShowReceiptSelect(u"../../etc"_s);
    // Both checks are needed: a path can begin with the upload root and still climb out of it
    // through ".." further on.
    EXPECT_TRUE(ReceiptSelectFolder().startsWith(GetUploadPath()));
    EXPECT_FALSE(ReceiptSelectFolder().contains(u".."_s));
}

// ---- The report

TEST(ReceiptReport, BandTextsOfOneReceipt)
{
    DialogEnv env;
    TQRP05A4 report;
    // All eleven arguments are strings, so the compiler accepts any two of them swapped. Each
    // value here differs from the others, and the checks below would show a mix-up.
    report.SetHeading(u"SEC123"_s, u"1140531"_s, u"093005"_s, u"114"_s, u"ZZZ"_s, u"PFN0001"_s,
                      u"甲 乙  公司"_s, u"12345675"_s, u"K01"_s, u"2"_s, u"37"_s);
    report.prepare();
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_EQ(report.paperSizeName(), u"A4"_s);
    EXPECT_EQ(report.qrlTitle01->text, u"114年度營利事業投資人明細及分配盈餘表"_s);
    EXPECT_EQ(report.qrlTitle04->text, u"茲申報營利事業投資人明細及分配盈餘"_s);
    EXPECT_EQ(report.qrlBusinessName->text, u"甲 乙  公司"_s);
    EXPECT_EQ(report.qrlBAN->text, u"12345675"_s);
    EXPECT_EQ(report.qrlCheckNo->text, u"PFN0001"_s);
    EXPECT_EQ(report.qrlDataCnt->text, u"37"_s);
    // The date is cut as three digits of year, two of month and two of day: 1140531 gives 114, 05
    // and 31. The time 093005 likewise gives 09:30:05.
    EXPECT_EQ(report.qrlRDate->text, u"申報日期:114年05月31日"_s);
    EXPECT_EQ(report.qrlRNo->text, u"時    間:09:30:05"_s);
    EXPECT_EQ(report.qrlChkNo->text, u"SEC123"_s);
    EXPECT_EQ(report.qrlFlg_tms->text, u"申報次數: 2 次"_s);
    // An unknown office: the form's texts, not a previous receipt's office.
    report.qrlTitle09->text = u"前一張的國稅局"_s;
    // The labels are spoiled by hand and prepare runs again without a new SetHeading, so prepare
    // itself has to set them back.
    report.qrlR1->text = u"前一張"_s;
    report.prepare();
    EXPECT_EQ(report.qrlTitle09->text, u"國稅局"_s);
    EXPECT_EQ(report.qrlTitleAddLabel->text, u"地址"_s);
    EXPECT_TRUE(report.qrlR1->text.isEmpty());
    EXPECT_TRUE(report.qrlR2->text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.tree.programDir() + u"/TmpTaxAdd.dat"_s));
}

TEST(ReceiptReport, TitlesByMediaType)
{
    DialogEnv env;
    struct Case
    {
        QString media, title01, title04;
    };
    // A01 has its own pair of titles. X99, a type without a title of its own, falls back to the
    // K01 wording but without the year in front: "年度…" instead of "113年度…".
    const std::vector<Case> cases = {
        {u"A01"_s, u"113年度公司股東（獨資資本主、合夥人）股份（股票、出資額）轉讓通報表"_s,
         u"茲申報公司股東（獨資資本主、合夥人）股份（股票、出資額）轉讓明細"_s},
        {u"K01"_s, u"113年度營利事業投資人明細及分配盈餘表"_s, u"茲申報營利事業投資人明細及分配盈餘"_s},
        {u"X99"_s, u"年度營利事業投資人明細及分配盈餘表"_s, u"茲申報營利事業投資人明細及分配盈餘"_s},
    };
    for (const Case &c : cases) {
        TQRP05A4 report;
        // Most headings are left empty on purpose; prepare has to cope with them.
        report.SetHeading({}, u"1140101"_s, u"000000"_s, u"113"_s, {}, {}, {}, u"12345675"_s, c.media, {},
                          {});
        report.prepare();
        EXPECT_EQ(report.qrlTitle01->text, c.title01) << c.media.toStdString();
        EXPECT_EQ(report.qrlTitle04->text, c.title04) << c.media.toStdString();
    }
}

TEST(ReceiptReport, PageImageIsNotBlank)
{
    DialogEnv env;
    TQRP05A4 report;
    report.SetHeading(u"SEC123"_s, u"1140531"_s, u"093005"_s, u"114"_s, u"ZZZ"_s, u"PFN0001"_s, u"測試公司"_s,
                      u"12345675"_s, u"K01"_s, u"2"_s, u"37"_s);
    report.prepare();
    const QImage image = report.pageImage(1, 2.0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), report.pagePixelSize(2.0));
    int dark = 0;
    // Looks at every second pixel in both directions, a quarter of the page, which is plenty to
    // tell print from blank paper.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 500);
    // The stamp box's heavy frame lies at 128.1 mm + the 10 mm margin.
    const int frameX = int((10 + 128.1 + 0.2) * plat::kPxPerMm * 2.0);
    // The 0.2 mm in frameX moves the sample off the edge and into the stroke of the frame. The
    // factor 2.0 in both coordinates must equal the scale given to pageImage, or the sample lands
    // elsewhere.
    const int frameY = int((10 + 80.0) * plat::kPxPerMm * 2.0);
    EXPECT_LT(qGray(image.pixel(frameX, frameY)), 128);
    // QImage::save does not create folders.
    QDir().mkpath(QStringLiteral(K01_DIALOG_PNG_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(K01_DIALOG_PNG_DIR "/receipt.png")));
}

// ---- The menu's paths

TEST(ReceiptMenu, PdfWithPasswordForEveryTickedReceiptAndDamagedOnesSkipped)
{
    DialogEnv env;
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    WriteReceipt(u"04595257"_s, u"丙公司"_s);
    // The name is well formed, so the file is listed as the third item; its content is only found
    // unreadable when the receipt is processed.
    WriteBytes(ReceiptFolder(u"K"_s) + u"22099131壞檔.rpt"_s, QByteArray("####"));
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        EXPECT_EQ(form->clxBANList->count(), 3);
        form->SetPdfPassWd(0);
        TickAll(form);
        // Has to be queued before GradBtn1Click, which opens the password dialog and returns only
        // when the work is done. One answer is enough for all ticked receipts: the password is
        // asked once per action, not per file.
        presenter.expectDialog([](QObject *d) {
            auto *pw = static_cast<TfrmPassWdSetUp *>(d);
            return ExecWith(pw, [pw] {
                TypeText(pw->cedtPasswd, u"Secret12"_s);
                TypeText(pw->cedtConfPasswd, u"Secret12"_s);
                QTest::mouseClick(pw->btnLogin, Qt::LeftButton);
            });
        });
        form->GradBtn1Click();
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    EXPECT_TRUE(presenter.allAnswered());
    // The damaged receipt is passed over without a message box.
    EXPECT_TRUE(presenter.boxes().empty());
    for (const QString &ban : {u"12345675"_s, u"04595257"_s}) {
        const QString pdf = ReceiptPdfFileName(ban);
        ASSERT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
        // This is the check that proves encryption, since an unprotected PDF would open with the
        // empty password.
        EXPECT_FALSE(OpensWith(pdf, QString()));
        EXPECT_TRUE(OpensWith(pdf, u"Secret12"_s));
    }
    EXPECT_FALSE(QFileInfo::exists(ReceiptPdfFileName(u"22099131"_s)));
    // Each finished PDF is handed to the opener once; the skipped receipt leads to no call.
    EXPECT_EQ(env.opener.opened.size(), 2u);
    EXPECT_EQ(QDir(ReceiptPdfFolder()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(notOwnerOnly(GetUploadPath() + u"PDF"_s), QStringList()); // the folders were made 0755
    EXPECT_TRUE(QDir(TempDir).entryList({u"*.tmp"_s, u"ZELP*"_s}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.tree.programDir() + u"/TmpTaxAdd.dat"_s));
}

TEST(ReceiptMenu, CancelledPasswordOrNothingTickedMakesNoPdf)
{
    DialogEnv env;
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        form->GradBtn1Click(); // nothing ticked: no password dialog either
        form->SetPdfPassWd(0);
        TickAll(form);
        // Queued only now, after the first click, so the first click had no answer to use up.
        presenter.expectDialog([](QObject *) { return int(plat::mrCancel); });
        form->GradBtn1Click();
        // The form's cancel button takes the ticks away again.
        form->gbtnCancelClick();
        EXPECT_EQ(form->clxBANList->item(0)->checkState(), Qt::Unchecked);
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    EXPECT_TRUE(presenter.allAnswered());
    // Not even the folder may be created when no PDF is made.
    EXPECT_FALSE(QFileInfo::exists(ReceiptPdfFolder()));
}

TEST(ReceiptMenu, PrintAsksForEveryReceiptAndACancelEndsTheAction)
{
    DialogEnv env;
    WriteReceipt(u"04595257"_s, u"丙公司"_s);
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    WriteReceipt(u"22099131"_s, u"丁公司"_s);
    QStringList printed;
    // The hook outlives this scope and its lambda refers to the local list, so it must be reset
    // before the test returns.
    SetReceiptPrinter([&](const plat::Report &report, const plat::PrinterChoice &) {
        printed << static_cast<const TQRP05A4 &>(report).qrlBAN->text;
    });
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        form->SetPrnType(2);
        // The form is not shown here, so isVisible would be false in any case; isVisibleTo asks
        // whether the group would appear along with the form.
        EXPECT_FALSE(form->rgPdfPassWd->isVisibleTo(form));
        TickAll(form);
        // Three receipts are ticked but only two answers are queued. The first is accepted and
        // printed, the second is cancelled, and the third is never asked about, so only 04595257
        // ends up in the list.
        presenter.expectPrint(true);
        presenter.expectPrint(false);
        form->GradBtn1Click();
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    SetReceiptPrinter({});
    EXPECT_TRUE(presenter.allAnswered());
    EXPECT_EQ(printed, QStringList{u"04595257"_s});
}

TEST(ReceiptMenu, PreviewShowsTheReceipt)
{
    DialogEnv env;
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QString previewName;
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        form->SetPrnType(1);
        TickAll(form);
        presenter.expectDialog([&](QObject *preview) {
            // The name is taken while the preview is up, as the object need not exist after the
            // callback.
            previewName = preview->objectName();
            return 0;
        });
        form->GradBtn1Click();
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    EXPECT_TRUE(presenter.allAnswered());
    EXPECT_EQ(previewName, u"ReportPreview"_s);
    EXPECT_FALSE(QFileInfo::exists(ReceiptPdfFolder()));
}

TEST(ReceiptReport, TaxOfficeFromTheTableAndNotKeptForTheNextReceipt)
{
    DialogEnv env;
    ASSERT_TRUE(QFile::copy(QStringLiteral(K01_SHIPPED_FILES_DIR "/TaxAdd.dat"),
                            env.tree.programDir() + u"/TaxAdd.dat"_s));
    // Taken after the copy, so TaxAdd.dat itself belongs to the expected state and only files
    // added by prepare would differ.
    const QStringList before = QDir(env.tree.programDir()).entryList(QDir::Files);
    TQRP05A4 report;
    report.SetHeading({}, u"1140531"_s, u"093005"_s, u"114"_s, u"A02"_s, {}, {}, u"12345675"_s, u"K01"_s, {},
                      {});
    report.prepare();
    EXPECT_EQ(report.qrlTitle09->text, u"範例北區國稅局範例乙分局"_s);
    EXPECT_EQ(report.qrlTitleAddLabel->text, u"範例市大同區示範路二段22號"_s);
    // The office name is shown whole in the title and in two parts here: up to and including 國稅局
    // in qrlR1, the branch after it in qrlR2.
    EXPECT_EQ(report.qrlR1->text, u"範例北區國稅局"_s);
    EXPECT_EQ(report.qrlR2->text, u"範例乙分局"_s);

    // The same report object is used again with an office that is not in the table; nothing of the
    // A02 office may remain.
    report.SetHeading({}, u"1140531"_s, u"093005"_s, u"114"_s, u"Z99"_s, {}, {}, u"12345675"_s, u"K01"_s, {},
                      {});
    report.prepare();
    EXPECT_EQ(report.qrlTitle09->text, u"國稅局"_s);
    EXPECT_EQ(report.qrlTitleAddLabel->text, u"地址"_s);
    EXPECT_TRUE(report.qrlR1->text.isEmpty());
    EXPECT_TRUE(report.qrlR2->text.isEmpty());
    EXPECT_EQ(QDir(env.tree.programDir()).entryList(QDir::Files), before); // no TmpTaxAdd.dat
}

TEST(ReceiptMenu, ALockedPdfIsAskedAboutAndCancelSkipsOnlyThatReceipt)
{
    DialogEnv env;
    WriteReceipt(u"04595257"_s, u"丙公司"_s);
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    QDir().mkpath(GetUploadPath() + u"PDF/114/K01"_s);
    // Written out in full because the file must be in place before the dialog is opened.
    const QString locked = GetUploadPath() + u"PDF/114/K01/114-04595257-K01-申報成功收執聯.pdf"_s;
    WriteBytes(locked, QByteArray("held open"));
    // Plays a file held open by another program: removal fails for this one name and works for the
    // rest. QFile::remove returns false for a file that does not exist, so absence is counted as
    // success too.
    SetPdfTargetRemover([&](const QString &name) {
        return name == locked ? false : QFile::remove(name) || !QFileInfo::exists(name);
    });
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        TickAll(form);
        // Exactly one box is expected. Cancel gives up the receipt whose PDF is locked, and the
        // run goes on with 12345675.
        presenter.expectBox(plat::Cancel);
        form->GradBtn1Click();
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    SetPdfTargetRemover({});
    EXPECT_TRUE(presenter.allAnswered());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text,
              u"無法存取以下這個檔案:\r\n"_s + locked +
                  u"\r\n提醒您！請先關閉前次開啟的PDF檔，關閉後再點選ok鍵，以利繼續作業。"_s);
    EXPECT_EQ(readWholeFile(locked), QByteArray("held open"));
    // Opening with the empty password shows two things at once: the second PDF was made, and the
    // default setting leaves it unprotected.
    EXPECT_TRUE(OpensWith(ReceiptPdfFileName(u"12345675"_s), QString()));
}

TEST(ReceiptMenu, WindowPicture)
{
    DialogEnv env;
    WriteReceipt(u"12345675"_s, u"甲公司"_s);
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = qobject_cast<TfrmRptSelect *>(dialog);
        form->show();
        // Lets the pending show and layout events run, so that size and visibility below are those
        // of the displayed window.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->size(), QSize(266, 618));
        EXPECT_TRUE(form->rgPdfPassWd->isVisible());
        EXPECT_TRUE(ShowsAllItsTexts(form));
        EXPECT_TRUE(ShowsSomething(SaveWindowPng(form, u"frmRptSelect"_s)));
        form->hide();
        return int(plat::mrClose);
    });
    ShowReceiptSelect(u"K01"_s);
    EXPECT_TRUE(presenter.allAnswered());
}
