#pragma once

#include "ReportPages.h"

#include <memory>

class QPlainTextEdit;
class TTextLines;

// The error-list report: the error window's text line for line on A4 pages, as many as the text
// needs. printErrLst turns it into the error-list PDF.
class TQRVeriErrLst final : public plat::Report
{
public:
    TQRVeriErrLst();
    ~TQRVeriErrLst() override;

    plat::ReportBand *QRSubDetail1 = nullptr;
    plat::ReportText *QRRTErrLst = nullptr;

    // Copies the lines of the remembered error text into QRRTErrLst.
    void QRSubDetail1BeforePrint(plat::ReportBand &Sender, bool &PrintBand);
};

// The one report object: made at start-up, freed by every export and made again by the next.
extern TQRVeriErrLst *QRVeriErrLst;
void CreateVeriErrLstReport();
void FreeVeriErrLstReport();

// The folder of the error-list PDFs: the upload root + "ErrLst/" + TaxYear + "/", made when
// missing.
QString ErrorListPdfFolder();
// Writes the lines of ErrData as the error-list PDF (empty password) in ErrorListPdfFolder(),
// named by the business number + "-錯誤清單.pdf", and opens it. The lines are read a page at
// a time, however many there are. False when the user gave up replacing a locked file; raises
// "產製PDF失敗:" + the cause on failure.
bool printErrLst(std::shared_ptr<const TTextLines> ErrData);
// The same with the text of a text box.
bool printErrLst(QPlainTextEdit *ErrData);
