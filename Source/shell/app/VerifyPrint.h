#pragma once

#include "DialogBase.h"
#include "PdfExport.h"
#include "Presenter.h"

#include <QString>

#include <functional>
#include <memory>

class TGradBtn;
class TQRP03A4;
class TQRP04A4;
class TRadioGroup;
class QWidget;

// The print window of media filings: reads a K01 file (plain, or enciphered under the tax
// registration number) into the records data module and previews, prints or saves as PDF the
// media outer label, the media file delivery slip, or both. Created at start-up and kept; the
// main window shows it modally.
class TVerifyPrinter final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TVerifyPrinter)

public:
    explicit TVerifyPrinter(QWidget *parent);
    ~TVerifyPrinter() override;

    QString BAN;           // the business number of the read file's name
    int IntCnt = 0;        // the number of investor records, shown on the delivery slip
    QString sRPTPath;      // the PDF folder, with a final "/"
    TReportList slQReport; // the prepared reports of a combined PDF

    // The report objects, kept from their first use to the next preview or print.
    std::unique_ptr<TQRP03A4> QRP03A4;
    std::unique_ptr<TQRP04A4> QRP04A4;

    TRadioGroup *rgCaseType = nullptr;  // 0 "結算案件", 1 "決算案件"
    TRadioGroup *rgPrnType = nullptr;   // 0 "另存PDF檔", 1 "預覽列印", 2 "直接列印"
    TRadioGroup *rgPrnPage = nullptr;   // 0 "一式一份", 1 "一式二份"
    TRadioGroup *rgPdfPassWd = nullptr; // 0 "加密", 1 "不加密"
    TGradBtn *OpenFileBtn = nullptr;
    TGradBtn *btn8 = nullptr;        // the outer label
    TGradBtn *btn9 = nullptr;        // the delivery slip
    TGradBtn *AllPrintBtn = nullptr; // both
    TGradBtn *GradBtn1 = nullptr;
    TGradBtn *CloseBtn = nullptr; // below the visible client area

    void FormShow();
    void rgPrnTypeClick();
    void OpenFileBtnClick();
    void btn8Click();
    void btn9Click();
    void AllPrintBtnClick();
    void CloseBtnClick();

    // isPage: "RptP03A4", "RptP04A4" or "All".
    void PreviewPrint(const QString &isPage);
    // blnFlg: the report goes alone into its own PDF; without it a PDF report is only prepared
    // and added to slQReport.
    void PrintRptP03A4(bool blnFlg, const QString &pdfPW);
    void PrintRptP04A4(bool blnFlg, const QString &pdfPW);

    // Whether a read or a print of the window runs now.
    bool Busy() const { return FBusy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildRadioGroups(QWidget *panel);
    void BuildButtons(QWidget *panel);
    void SetPrintButtonsEnabled(bool enabled);
    // Runs one piece of work of the window; refused (nothing done) while another runs.
    void RunExclusive(const std::function<void()> &work);
    // The refusal when the print system knows no printer; false then.
    bool PrinterInstalled();
    // Steps 4 to 7 of a read: false when the tax number was not given.
    bool ReadIntoRecords(const QString &chosen, const QString &workCopy);
    // Steps 2 to 4 of PrintRptP03A4 for one report: fills it, then previews, prints, saves or
    // keeps it for the combined PDF. True when the report is done with (previewed or printed).
    bool OutputReport(plat::Report &report, const std::function<void()> &fill, bool blnFlg,
                      const QString &pdfPW, const QString &pdfName);
    QString PdfFileName(const QString &suffix) const;
    int Copies() const;

    bool FBusy = false;
    plat::PrinterChoice FPrinter; // the printer chosen for "直接列印"
};

// The program's print window while it lives (created at start-up).
extern TVerifyPrinter *VerifyPrinter;

// The new work copy of a read: an empty owner-only file of the program folder's Temp/ whose
// name begins with "ZELK".
QString NewPrintWorkCopy();
