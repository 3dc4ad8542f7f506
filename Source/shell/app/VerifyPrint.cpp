#include "VerifyPrint.h"

#include "BaseLib.h"
#include "DebugOutput.h"
#include "DialogKit.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "GradBtn.h"
#include "K01Verification.h"
#include "RadioGroup.h"
#include "ReportOutput.h"
#include "RptP03A4.h"
#include "RptP04A4.h"
#include "ScopeExit.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerifyFileInfo.h"
#include "VerifyRoad.h"
#include "WinGraphics.h"
#include "unitGetQob.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QShowEvent>

TVerifyPrinter *VerifyPrinter = nullptr;

namespace {

constexpr TColor kWindowColor = 12372406;
constexpr int kClientWidth = 520;
constexpr int kClientHeight = 345;
constexpr int kTopPanelHeight = 112;
constexpr int kButtonHeight = 42;
constexpr int kButtonStep = 46;

const QString kAll = QStringLiteral("All");
const QString kLabel = QStringLiteral("RptP03A4");
const QString kSlip = QStringLiteral("RptP04A4");

enum TPrnType
{
    ptPdf = 0,
    ptPreview = 1,
    ptPrint = 2
};

QString CauseOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

QFont WindowFont()
{
    return FormFont(QStringLiteral("細明體"), 16);
}

// A report's button is disabled while its report is made and enabled again in every case.
class TReportButtonPause
{
public:
    explicit TReportButtonPause(TGradBtn *button) : FButton(button)
    {
        FButton->setEnabled(false);
        QCoreApplication::processEvents();
    }
    ~TReportButtonPause()
    {
        FButton->setEnabled(true);
        QCoreApplication::processEvents();
    }
    TReportButtonPause(const TReportButtonPause &) = delete;
    TReportButtonPause &operator=(const TReportButtonPause &) = delete;

private:
    TGradBtn *FButton;
};

} // namespace

QString NewPrintWorkCopy()
{
    return MakeTempFileName(QStringLiteral("ZELK"));
}

TVerifyPrinter::TVerifyPrinter(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("VerifyPrinter"));
    setWindowTitle(QStringLiteral("媒體申報書表列印"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, plat::toQColor(kWindowColor));
    setPalette(colours);
    setAutoFillBackground(true);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setGeometry(0, 0, kClientWidth, kTopPanelHeight);
    BuildRadioGroups(top);
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    bottom->setGeometry(0, kTopPanelHeight, kClientWidth, 6 * kButtonStep + 8);
    BuildButtons(bottom);
}

TVerifyPrinter::~TVerifyPrinter() = default;

void TVerifyPrinter::BuildRadioGroups(QWidget *panel)
{
    auto add = [panel](const char *name, const QString &caption, const QStringList &items, int index,
                       int left) {
        auto *group = new TRadioGroup(caption, items, panel);
        group->setObjectName(QString::fromLatin1(name));
        group->SetBounds(left, 4, 122, 100);
        group->SetItemIndex(index);
        return group;
    };
    rgCaseType = add("rgCaseType", QStringLiteral("列印選項"),
                     {QStringLiteral("結算案件"), QStringLiteral("決算案件")}, 0, 6);
    rgPrnType = add("rgPrnType", QStringLiteral("列印方式"),
                    {QStringLiteral("另存PDF檔"), QStringLiteral("預覽列印"), QStringLiteral("直接列印")},
                    ptPdf, 134);
    rgPrnPage = add("rgPrnPage", QStringLiteral("列印份數"),
                    {QStringLiteral("一式一份"), QStringLiteral("一式二份")}, 0, 262);
    rgPdfPassWd = add("rgPdfPassWd", QStringLiteral("PDF檔案加密"),
                      {QStringLiteral("加密"), QStringLiteral("不加密")}, 1, 390);
    rgPdfPassWd->hide();
    rgPrnType->OnClick = [this](QObject *) { rgPrnTypeClick(); };
}

void TVerifyPrinter::BuildButtons(QWidget *panel)
{
    int row = 0;
    auto add = [this, panel, &row](const char *name, const QString &caption,
                                   void (TVerifyPrinter::*handler)()) {
        auto *button = new TGradBtn(panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(10, 4 + row++ * kButtonStep, kClientWidth - 20, kButtonHeight);
        button->setFont(WindowFont());
        button->SetCaption(caption);
        button->OnClick = [this, handler](QObject *) { (this->*handler)(); };
        return button;
    };
    OpenFileBtn =
        add("OpenFileBtn", QStringLiteral("　 讀　　　　　　　　　　檔"), &TVerifyPrinter::OpenFileBtnClick);
    btn8 = add("btn8", QStringLiteral(" 媒         體         外         標         籤"),
               &TVerifyPrinter::btn8Click);
    btn9 = add("btn9", QStringLiteral("  媒     體     檔     案     遞     送     單"),
               &TVerifyPrinter::btn9Click);
    AllPrintBtn = add("AllPrintBtn", QStringLiteral("　　 全　　　　部　　　　列　　　　印 &AllPrint"),
                      &TVerifyPrinter::AllPrintBtnClick);
    // Two buttons share "&Close": the first one, the visible one, takes the mnemonic.
    GradBtn1 =
        add("GradBtn1", QStringLiteral("　 結　　　　　　　　　　束 &Close"), &TVerifyPrinter::CloseBtnClick);
    ++row; // CloseBtn lies below the visible client area
    CloseBtn =
        add("CloseBtn", QStringLiteral("　 結　　　　　　　　　　束 &Close"), &TVerifyPrinter::CloseBtnClick);
}

void TVerifyPrinter::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

void TVerifyPrinter::SetPrintButtonsEnabled(bool enabled)
{
    for (TGradBtn *button : {btn8, btn9, AllPrintBtn})
        button->setEnabled(enabled);
}

int TVerifyPrinter::Copies() const
{
    return rgPrnPage->ItemIndex() == 1 ? 2 : 1;
}

QString TVerifyPrinter::PdfFileName(const QString &suffix) const
{
    return sRPTPath + TaxYear + QLatin1Char('-') + FileNamePart(BAN) + suffix;
}

void TVerifyPrinter::RunExclusive(const std::function<void()> &work)
{
    // Events are pumped while a file is read and between two reports: a second action must
    // not start meanwhile.
    if (FBusy)
        return;
    FBusy = true;
    plat::ScopeExit done([this] { FBusy = false; });
    work();
}

void TVerifyPrinter::FormShow()
{
    // The verify road may have replaced the records since the last read.
    SetPrintButtonsEnabled(false);
    rgPrnTypeClick();
}

void TVerifyPrinter::rgPrnTypeClick()
{
    rgPrnPage->setVisible(rgPrnType->ItemIndex() == ptPrint);
    rgPdfPassWd->setVisible(rgPrnType->ItemIndex() == ptPdf);
}

void TVerifyPrinter::OpenFileBtnClick()
{
    RunExclusive([this] {
        TdmAllPages &dm = *dmAllPages;
        auto closeRecordFile = [&dm] { CloseK01RecordFile(dm); };
        closeRecordFile();
        SetPrintButtonsEnabled(false);
        const QString previous = dm.sfK01->DataFileName();
        if (!previous.isEmpty() && QFileInfo::exists(previous)) {
            ClearReadOnlyAttr(previous);
            ForceDeleteFile(previous);
        }
        const QString workCopy = NewPrintWorkCopy();
        plat::ScopeExit removeWorkCopy([&workCopy] { ForceDeleteFile(workCopy); });

        const QString chosen =
            ChooseK01File(QStringLiteral("選擇 K01 檔案"), {QStringLiteral("*.K01 (*.K01 *.k01)")});
        if (chosen.isEmpty())
            return;
        if (const QString refusal = CheckK01InputFile(chosen); !refusal.isEmpty()) {
            ShowErrorMsg(refusal);
            return;
        }
        bool read = false;
        try {
            read = ReadIntoRecords(chosen, workCopy);
        } catch (...) {
            closeRecordFile();
            throw;
        }
        closeRecordFile(); // the loaded records stay in the record types
        SetPrintButtonsEnabled(read);
    });
}

bool TVerifyPrinter::ReadIntoRecords(const QString &chosen, const QString &workCopy)
{
    TdmAllPages &dm = *dmAllPages;
    BAN = TextBeforeDot(QFileInfo(chosen).fileName());
    GetQobForm(parentWidget());
    ResetK01Load(dm, BAN);
    if (!CopyOrDecipherK01(chosen, BAN, workCopy, parentWidget()))
        return false;
    // The forms need cards 00 to 02 only: the file ends at the first investor record, and the
    // count of the cut-off lines is the number of investors.
    bool found = false;
    IntCnt = CutFileAtRecordType(workCopy, QStringLiteral("0000002"), &found);
    AttachK01WorkCopy(dm, workCopy);
    dm.sfK01->Execute();
    if (!found) // no investor serial "0000002": the loaded investor records count
        IntCnt = dm.srPage13C3->Count();
    return true;
}

bool TVerifyPrinter::PrinterInstalled()
{
    if (!plat::printerNames().isEmpty())
        return true;
    ShowErrorMsg(QStringLiteral("【您的電腦目前沒有任何印表機之作業環境，無法執行列印作業】"));
    return false;
}

void TVerifyPrinter::btn8Click()
{
    RunExclusive([this] {
        if (PrinterInstalled())
            PreviewPrint(kLabel);
    });
}

void TVerifyPrinter::btn9Click()
{
    RunExclusive([this] {
        if (PrinterInstalled())
            PreviewPrint(kSlip);
    });
}

void TVerifyPrinter::AllPrintBtnClick()
{
    RunExclusive([this] {
        if (PrinterInstalled())
            PreviewPrint(kAll);
    });
}

void TVerifyPrinter::CloseBtnClick()
{
    close();
}

void TVerifyPrinter::PreviewPrint(const QString &isPage)
{
    sRPTPath = GetUploadPath() + QStringLiteral("PDF/") + TaxYear + QStringLiteral("/K01/");
    MakeDirTree(sRPTPath);
    if (!QFileInfo(sRPTPath).isDir())
        throw Exception(plat::format(QStringLiteral("無法產生申報成功報表檔案存放目錄:%s"), {sRPTPath}));
    const int output = rgPrnType->ItemIndex();
    if (output == ptPrint) {
        FPrinter = plat::PrinterChoice();
        FPrinter.copies = Copies();
        if (!plat::presenter().printDialog(FPrinter))
            return;
    }
    QString password;
    if (output == ptPdf && rgPdfPassWd->ItemIndex() == 0) {
        password = AskPdfPassword(QString());
        if (password.isEmpty())
            return;
    }
    if (isPage == kLabel) {
        PrintRptP03A4(true, password);
    } else if (isPage == kSlip) {
        PrintRptP04A4(true, password);
    } else if (isPage == kAll) {
        slQReport.clear();
        plat::ScopeExit freeList([this] { slQReport.clear(); });
        PrintRptP03A4(false, password);
        QCoreApplication::processEvents();
        PrintRptP04A4(false, password);
        QCoreApplication::processEvents();
        if (output == ptPdf) // the outer label's page first
            RenderReportsToPdf(slQReport, PdfFileName(QStringLiteral("-K01-全部報表.pdf")), password, 1);
    }
}

void TVerifyPrinter::PrintRptP03A4(bool blnFlg, const QString &pdfPW)
{
    TReportButtonPause pause(btn8);
    if (!QRP03A4)
        QRP03A4 = std::make_unique<TQRP03A4>(this);
    if (OutputReport(
            *QRP03A4, [this] { QRP03A4->SetHeading(dmAllPages->srPage13C1, false); }, blnFlg, pdfPW,
            PdfFileName(QStringLiteral("-K01-媒體外標籤.pdf"))))
        QRP03A4.reset();
}

void TVerifyPrinter::PrintRptP04A4(bool blnFlg, const QString &pdfPW)
{
    TReportButtonPause pause(btn9);
    if (!QRP04A4)
        QRP04A4 = std::make_unique<TQRP04A4>();
    auto fill = [this] {
        TdmAllPages &dm = *dmAllPages;
        const bool card00 = dm.srPage13C0->Count() > 0;
        QRP04A4->SetHeading(card00 ? dm.srPage13C0 : dm.srPage13C1, card00,
                            QStringLiteral("投資人明細及分配盈餘表"), QString::number(IntCnt),
                            dm.srPage13C1->FieldByName(QStringLiteral("A_18"))->Text());
    };
    if (OutputReport(*QRP04A4, fill, blnFlg, pdfPW, PdfFileName(QStringLiteral("-K01-媒體檔案遞送單.pdf"))))
        QRP04A4.reset();
}

bool TVerifyPrinter::OutputReport(plat::Report &report, const std::function<void()> &fill, bool blnFlg,
                                  const QString &pdfPW, const QString &pdfName)
{
    const int output = rgPrnType->ItemIndex();
    try {
        fill();
        report.prepare();
        switch (output) {
        case ptPreview:
            plat::previewReport(report, this);
            return true;
        case ptPrint: {
            plat::PrinterChoice choice = FPrinter;
            choice.copies = Copies();
            plat::printReportOn(report, choice);
            return true;
        }
        default:
            if (blnFlg)
                ReportToPdf(report, pdfName, pdfPW, 1);
            else
                slQReport.push_back(&report);
            return false;
        }
    } catch (const std::exception &e) {
        // A combined PDF that lacks one of its reports is not written.
        if (!blnFlg && output == ptPdf)
            throw Exception(QStringLiteral("產製PDF失敗:") + CauseOf(e));
        plat::debugOutput(report.title + QStringLiteral("列印失敗: ") + CauseOf(e));
        return false;
    }
}
