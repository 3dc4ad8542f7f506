#pragma once

#include "DialogBase.h"
#include "Presenter.h"
#include "RadioGroup.h"
#include "ReceiptFiles.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class TGradBtn;
namespace plat {
class Report;
}

// The receipt menu: lists the receipt files of the tax year and previews, prints or exports
// the filing receipt of every ticked business.

// Folders of the last ShowReceiptSelect, each with a final "/".
QString ReceiptSelectFolder(); // <upload root>Report/<TaxYear>/<media type>/
QString ReceiptPdfFolder();    // <upload root>PDF/<TaxYear>/<media type>/
QString ReceiptSelectMediaType();

// The receipt PDF of a business: PDF folder + "114-" + Ban + "-" + media type +
// "-申報成功收執聯.pdf".
QString ReceiptPdfFileName(const QString &Ban);

// Prints a prepared report on the chosen printer; tests replace it (empty: the real printer).
using TReceiptPrinter = std::function<void(const plat::Report &report, const plat::PrinterChoice &choice)>;
void SetReceiptPrinter(TReceiptPrinter printer);

class TfrmRptSelect final : public plat::DialogBase
{
    Q_OBJECT

public:
    explicit TfrmRptSelect(QWidget *parent = nullptr);
    ~TfrmRptSelect() override;

    // Fills clxBANList from the receipt folder.
    void LoadReceiptList();

    void FormShow();
    void rgPrnTypeClick();
    void gbtnSelAllClick();
    void gbtnCancelClick();
    void GradBtn1Click();
    void GradBtn2Click();

    // 0 "另存PDF檔", 1 "預覽列印", 2 "直接列印"; 0 "加密", 1 "不加密".
    int PrnType() const;
    void SetPrnType(int index);
    int PdfPassWd() const;
    void SetPdfPassWd(int index);

    TRadioGroup *rgPrnType = nullptr;
    TRadioGroup *rgPdfPassWd = nullptr;
    QLabel *pnlCaption = nullptr;
    QListWidget *clxBANList = nullptr;
    TGradBtn *gbtnSelAll = nullptr;
    TGradBtn *gbtnCancel = nullptr;
    TGradBtn *GradBtn1 = nullptr;
    TGradBtn *GradBtn2 = nullptr;

    // List item -> receipt file name (the item is the name up to its first ".").
    QMap<QString, QString> FReceiptFiles;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One receipt into the report and out; false when the action must end (print cancelled).
    bool PrintOne(class TQRP05A4 &report, const QString &item, const QString &password);
};

// Sets the folders for the media type ("K01"), shows the menu modally and frees it.
void ShowReceiptSelect(const QString &MediaType);
