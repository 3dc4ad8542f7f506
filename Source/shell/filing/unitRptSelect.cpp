/*
 * Lists the receipt files of one media type and sends the ticked ones to a PDF, a preview or a
 * printer. ShowReceiptSelect sets the folder and media type variables first, because
 * LoadReceiptList, PrintOne and ReceiptPdfFileName read them from there and not from the form.
 * GradBtn1Click collects the ticked items, asks once for a PDF password if one is wanted, and
 * hands the items one by one to PrintOne, which fills a report shared by the whole batch. A
 * receipt that cannot be used is noted in the debug output and skipped, so the others still go
 * out.
 */
#include "unitRptSelect.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "GradBtn.h"
#include "PdfExport.h"
#include "RadioGroup.h"
#include "ReportOutput.h"
#include "RptP05A4.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "WorkFolders.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>

namespace {

QString g_receiptFolder;
QString g_pdfFolder;
QString g_mediaType;
TReceiptPrinter g_printer;

// Accepts text that can stand as a single folder name. "K01" passes; "..", "a/b" and an empty text
// do not, as they would make the built path point to another level.
bool SafeFolderPart(const QString &part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\')) && !part.contains(QChar(0));
}

} // namespace

QString ReceiptSelectFolder()
{
    return g_receiptFolder;
}
QString ReceiptPdfFolder()
{
    return g_pdfFolder;
}
QString ReceiptSelectMediaType()
{
    return g_mediaType;
}

void SetReceiptPrinter(TReceiptPrinter printer)
{
    // The printer is kept outside the form, so it stays in force for later menus until it is
    // replaced; an empty function brings back plat::printReportOn.
    g_printer = std::move(printer);
}

QString ReceiptPdfFileName(const QString &Ban)
{
    return g_pdfFolder + QStringLiteral("114-") + Ban + QLatin1Char('-') + g_mediaType +
           QStringLiteral("-申報成功收執聯.pdf");
}

TfrmRptSelect::TfrmRptSelect(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("frmRptSelect"));
    setWindowTitle(QStringLiteral("列印收執聯"));
    setFixedSize(266, 618);

    rgPrnType = new TRadioGroup(
        QStringLiteral("列印方式"),
        {QStringLiteral("另存PDF檔"), QStringLiteral("預覽列印"), QStringLiteral("直接列印")}, this);
    rgPrnType->setObjectName(QStringLiteral("rgPrnType"));
    rgPrnType->SetBounds(4, 4, 128, 84);
    rgPdfPassWd = new TRadioGroup(QStringLiteral("PDF檔案加密"),
                                  {QStringLiteral("加密"), QStringLiteral("不加密")}, this);
    rgPdfPassWd->setObjectName(QStringLiteral("rgPdfPassWd"));
    rgPdfPassWd->SetBounds(136, 4, 126, 84);
    // Both radio groups must exist by now: SetPrnType ends in rgPrnTypeClick, which shows or hides
    // rgPdfPassWd.
    SetPrnType(0);
    SetPdfPassWd(1);
    rgPrnType->OnClick = [this](QObject *) { rgPrnTypeClick(); };

    pnlCaption = new QLabel(QStringLiteral("公司統一編號+公司名稱選項"), this);
    pnlCaption->setTextFormat(Qt::PlainText);
    pnlCaption->setAlignment(Qt::AlignCenter);
    pnlCaption->setGeometry(0, 92, 266, 24);
    QFont bold = pnlCaption->font();
    bold.setBold(true);
    pnlCaption->setFont(bold);
    pnlCaption->setStyleSheet(QStringLiteral("color: navy;"));

    clxBANList = new QListWidget(this);
    clxBANList->setObjectName(QStringLiteral("clxBANList"));
    clxBANList->setGeometry(0, 116, 266, 452);
    clxBANList->setSortingEnabled(true);
    clxBANList->setToolTip(QStringLiteral("點選單筆可進行報表預覽列印；點選多筆可進行批次列印"));

    auto makeButton = [this](const QString &name, const QString &caption, const QString &hint, int left,
                             void (TfrmRptSelect::*handler)()) {
        auto *button = new TGradBtn(this);
        button->setObjectName(name);
        button->SetCaption(caption);
        button->setToolTip(hint);
        button->setGeometry(left, 578, 60, 30);
        // The handler pointer is captured by value because the parameter is gone once makeButton
        // returns, while the button lives as long as the form.
        button->OnClick = [this, handler](QObject *) { (this->*handler)(); };
        return button;
    };
    gbtnSelAll = makeButton(QStringLiteral("gbtnSelAll"), QStringLiteral("全選"),
                            QStringLiteral("選擇全部紀錄"), 4, &TfrmRptSelect::gbtnSelAllClick);
    gbtnCancel = makeButton(QStringLiteral("gbtnCancel"), QStringLiteral("取消"),
                            QStringLiteral("清除勾選項目"), 68, &TfrmRptSelect::gbtnCancelClick);
    GradBtn1 = makeButton(QStringLiteral("GradBtn1"), QStringLiteral(" 列印"),
                          QStringLiteral("列印網路申報單位明細表"), 134, &TfrmRptSelect::GradBtn1Click);
    GradBtn2 = makeButton(QStringLiteral("GradBtn2"), QStringLiteral(" 結束"), QString(), 200,
                          &TfrmRptSelect::GradBtn2Click);
}

TfrmRptSelect::~TfrmRptSelect() = default;

int TfrmRptSelect::PrnType() const
{
    return rgPrnType->ItemIndex();
}
void TfrmRptSelect::SetPrnType(int index)
{
    rgPrnType->SetItemIndex(index);
    // Called directly so that the encryption choice follows the new index whether or not the radio
    // group reports a change made from code.
    rgPrnTypeClick();
}
int TfrmRptSelect::PdfPassWd() const
{
    return rgPdfPassWd->ItemIndex();
}
void TfrmRptSelect::SetPdfPassWd(int index)
{
    rgPdfPassWd->SetItemIndex(index);
}

void TfrmRptSelect::showEvent(QShowEvent *event)
{
    plat::DialogBase::showEvent(event);
    // Centres the dialog in the part of the screen that task bars leave free. At 266 x 618 its own
    // centre is (132, 308), so on a free area of 1920 x 1040 at the origin, with centre (959,
    // 519), it moves to (827, 211).
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmRptSelect::LoadReceiptList()
{
    clxBANList->clear();
    // Goes together with clearing the list: PrintOne looks up file names by item text, so names
    // from an earlier folder must not remain.
    FReceiptFiles.clear();
    for (const QString &name : ListReceiptFiles(g_receiptFolder)) {
        const QString item = ReceiptListItem(name);
        FReceiptFiles.insert(item, name);
        // Passing the list as parent inserts the item at once and gives the list ownership; the
        // next clear() deletes it.
        auto *entry = new QListWidgetItem(item, clxBANList);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
}

void TfrmRptSelect::FormShow()
{
    rgPrnTypeClick();
}

void TfrmRptSelect::rgPrnTypeClick()
{
    // Encryption concerns the PDF export alone, which is index 0.
    rgPdfPassWd->setVisible(PrnType() == 0);
}

void TfrmRptSelect::gbtnSelAllClick()
{
    for (int i = 0; i < clxBANList->count(); ++i)
        clxBANList->item(i)->setCheckState(Qt::Checked);
}

// Clears the ticks and leaves the window open; closing is up to GradBtn2Click.
void TfrmRptSelect::gbtnCancelClick()
{
    for (int i = 0; i < clxBANList->count(); ++i)
        clxBANList->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmRptSelect::GradBtn2Click()
{
    setModalResult(plat::mrClose);
}

// Returns true for a skipped receipt as well, so that the caller goes on with the next one; false
// comes only from a cancelled printer dialog. Entries f[0] to f[10] are read without a size test,
// so a successful ReadReceiptFile has to deliver at least eleven.
bool TfrmRptSelect::PrintOne(TQRP05A4 &report, const QString &item, const QString &password)
{
    QStringList f;
    QString error;
    const QString fileName = FReceiptFiles.value(item);
    if (fileName.isEmpty() || !ReadReceiptFile(g_receiptFolder + fileName, f, error)) {
        plat::debugOutput(QStringLiteral("收執聯略過: ") + item + QStringLiteral(" ") + error);
        return true;
    }
    // The business number goes into the PDF's name: it must be the one of the file's name.
    if (f[0] != item.left(8)) {
        plat::debugOutput(QStringLiteral("收執聯略過: ") + item + QStringLiteral(" 統一編號不符"));
        return true;
    }
    report.SetHeading(f[5], f[6], f[7], f[4], f[2], f[3], f[1], f[0], g_mediaType, f[8], f[9]);
    switch (PrnType()) {
    case 1:
        report.prepare();
        plat::previewReport(report, this);
        return true;
    case 2: {
        plat::PrinterChoice choice;
        // The dialog appears for each receipt, so a batch can be spread over several printers, and
        // cancelling it ends the rest of the batch.
        if (!plat::presenter().printDialog(choice))
            return false;
        report.prepare();
        if (g_printer)
            g_printer(report, choice);
        else
            plat::printReportOn(report, choice);
        return true;
    }
    default: {
        // The folder is created on the first export. If that fails, the exception ends this
        // receipt only, as GradBtn1Click catches it inside its loop.
        if (!QFileInfo(g_pdfFolder).isDir() && !plat::makePrivateFolders(g_pdfFolder))
            throw Exception(plat::format(QStringLiteral("無法產生PDF報表檔案存放目錄:%s"), {g_pdfFolder}));
        report.prepare();
        ReportToPdf(report, ReceiptPdfFileName(f[0]), password, 1);
        return true;
    }
    }
}

void TfrmRptSelect::GradBtn1Click()
{
    // The texts are copied before any output starts, so ticks changed while a preview or dialog is
    // open do not alter the running batch.
    QStringList ticked;
    for (int i = 0; i < clxBANList->count(); ++i)
        if (clxBANList->item(i)->checkState() == Qt::Checked)
            ticked << clxBANList->item(i)->text();
    if (ticked.isEmpty())
        return;
    QString password;
    if (PrnType() == 0 && PdfPassWd() == 0) {
        password = AskPdfPassword(QString());
        // An empty password means no encryption further on, so an empty answer stops the action
        // here instead of writing open PDFs after encryption was chosen.
        if (password.isEmpty())
            return;
    }
    TQRP05A4 report;
    for (const QString &item : ticked) {
        try {
            if (!PrintOne(report, item, password))
                return;
        } catch (const Exception &e) {
            plat::debugOutput(QStringLiteral("收執聯略過: ") + item + QStringLiteral(" ") + e.message());
        } catch (const std::exception &e) {
            plat::debugOutput(QStringLiteral("收執聯略過: ") + item + QStringLiteral(" ") +
                              QString::fromUtf8(e.what()));
        }
    }
}

void ShowReceiptSelect(const QString &MediaType)
{
    // A media type that cannot be a folder name falls back to "K01"; "../x", for instance,
    // contains a slash and gives "Report/<TaxYear>/K01/".
    const QString media = SafeFolderPart(MediaType) ? MediaType : QStringLiteral("K01");
    g_mediaType = media;
    g_receiptFolder =
        GetUploadPath() + QStringLiteral("Report/") + TaxYear + QLatin1Char('/') + media + QLatin1Char('/');
    g_pdfFolder =
        GetUploadPath() + QStringLiteral("PDF/") + TaxYear + QLatin1Char('/') + media + QLatin1Char('/');
    TfrmRptSelect form;
    // The folders must be set before this call, which lists g_receiptFolder; showing the form does
    // not fill the list.
    form.LoadReceiptList();
    plat::presenter().execDialog(&form);
}
