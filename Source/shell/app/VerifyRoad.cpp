// The verify road: the menu item "前端審核及申報上傳 &Verify" of the main window.
#include "VerifyRoad.h"

#include "AppPaths.h"
#include "BaseLib.h"
#include "ChooseVerifyType.h"
#include "ClassPage130.h"
#include "DialogBase.h"
#include "DmPage.h"
#include "ErrorDia.h"
#include "Exceptions.h"
#include "Presenter.h"
#include "ProcessLauncher.h"
#include "ScopeExit.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "UpLoadSteps.h"
#include "WorkCopy.h"
#include "ZelVerifyMenu.h"
#include "unitConfMsg.h"
#include "unitGetQob.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

// Takes one K01 file from the menu click to its outcome. N3Click admits one run at a time and
// shows the exceptions that escape it. RunVerifyRoad asks for the verify type and the file, then
// puts the file into two temporary copies, and VerifyWorkCopy hands the first to the engine and
// keeps the second for the upload. The outcome goes to ShowVerifyStop when the engine gave no exit
// code, otherwise to ShowVerifyResult. The steps share dmAllPages, VerifyType and the form's
// Errors, and ResetK01Load runs before the chosen file is copied or deciphered.
int ExitCode = 0;

TfrmPrintProgress::TfrmPrintProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintProgress"));
    setWindowTitle(QStringLiteral("列表進度"));
    // The flags ask for a title bar but no close button, so the form goes away when the road
    // closes or destroys it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    labInfo = new QLabel(this);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setAlignment(Qt::AlignCenter);
    pbrPrint = new QProgressBar(this);
    pbrPrint->setObjectName(QStringLiteral("pbrPrint"));
    layout->addWidget(labInfo);
    layout->addWidget(pbrPrint);
    resize(360, 90);
}

void CopyFileInto(const QString &source, const QString &target)
{
    CopyToWorkCopy(source, target);
}

QString ChooseK01File(const QString &caption, const QStringList &filters)
{
    plat::FileDialogRequest request;
    request.kind = plat::FileDialogRequest::Open;
    request.caption = caption;
    request.directory = plat::programParentDir();
    request.filters = filters;
    // An empty optional means the dialog was cancelled; it becomes an empty string, which
    // RunVerifyRoad takes as the end of the road.
    const std::optional<QString> chosen = plat::presenter().fileDialog(request);
    return chosen ? *chosen : QString();
}

bool CopyOrDecipherK01(const QString &chosen, const QString &ban, const QString &workCopy, QWidget *mainForm)
{
    // The owner check decides the way: a file that passes is copied without a question, and only
    // one that fails brings up the tax-number dialog.
    if (CheckK01FileOwner(chosen, ban)) {
        CopyFileInto(chosen, workCopy);
        return true;
    }
    TfrmGetQob *qob = GetQobForm(mainForm);
    if (plat::presenter().execDialog(qob) != plat::mrOk)
        return false;
    dmAllPages->Decrypt001(workCopy, chosen, qob->QobNo);
    return true;
}

namespace {

// Deletes the work copies on every way out of the road.
class WorkCopies
{
public:
    WorkCopies()
    {
        A = NewTempFileName(QStringLiteral("ZELK"));
        m_reservedB = NewTempFileName(QStringLiteral("K01"));
        B = m_reservedB + QStringLiteral(".k01"); // made by ShareWorkCopy, exclusively and owner-only
    }
    ~WorkCopies()
    {
        // B does not exist until ShareWorkCopy has run, and an early return can leave before that,
        // hence the test for each path. The read-only mark is cleared first because it can block a
        // deletion.
        for (const QString &path : {A, B, m_reservedB}) {
            if (QFileInfo::exists(path)) {
                ClearReadOnlyAttr(path);
                ForceDeleteFile(path);
            }
        }
    }
    WorkCopies(const WorkCopies &) = delete;
    WorkCopies &operator=(const WorkCopies &) = delete;

    QString A;
    QString B;

private:
    QString m_reservedB; // keeps B's number taken while the road runs
};

void OfferConversionProgram(const QString &chosen)
{
    const QString question =
        QStringLiteral("所選的檔案當中有 UTF-8 的 BOM 符號, 請移除 BOM 符號之後, 再進行審核作業.\r\n\r\n"
                       "本系統提供有工具程式可以移除 BOM 符號, 請問是否要啟動工具程式?");
    if (!AskYesNo(question))
        return;
    QString program = plat::findFileCaseInsensitive(plat::programDir(), QStringLiteral("ZelTransB5ToU8.exe"));
    if (!QFileInfo::exists(program))
        program = plat::findFileCaseInsensitive(plat::programDir(), QStringLiteral("ZelTransB5ToU8"));
    // The second lookup may have found nothing either, or a folder of that name, so the program
    // must be a regular file before it is started.
    if (!QFileInfo(program).isFile()) {
        ShowErrorMsg(QStringLiteral("找不到轉換程式 ZelTransB5ToU8.exe，請確認本系統的安裝資料夾。"));
        return;
    }
    // The chosen path twice, as two arguments, never through a shell.
    const plat::ProcessResult result =
        plat::processLauncher().start(program, {chosen, chosen}, plat::programDir(), false);
    if (!result.started)
        ShowErrorMsg(QStringLiteral("無法啟動轉換程式 ZelTransB5ToU8.exe：") + result.errorText);
}

} // namespace

void TZelVerifyForm::N3Click()
{
    // A second verification cannot start while one runs (events are pumped while loading).
    if (FVerifying)
        return;
    // The flag and the disabled menu item are set together and taken back after the try block.
    // RunVerifyRoad may therefore return early or throw a std::exception at any step and the menu
    // still works afterwards.
    FVerifying = true;
    QAction *item = MenuItem(QStringLiteral("N3"));
    item->setEnabled(false);
    try {
        RunVerifyRoad();
    } catch (const std::exception &e) {
        // The program's own Exception carries its text as a QString; other standard exceptions
        // offer only the bytes of what(), which are read in the local encoding.
        const auto *ours = dynamic_cast<const Exception *>(&e);
        ShowErrorMsg(ours ? ours->message() : QString::fromLocal8Bit(e.what()));
    }
    item->setEnabled(true);
    FVerifying = false;
}

void TZelVerifyForm::RunVerifyRoad()
{
    AskVerifyType();
    // The type "0" ends the road before a file is asked for.
    if (VerifyType == QLatin1String("0"))
        return;
    const QString chosen = ChooseK01File(QStringLiteral(" 開 啟 媒 申 檔 案 Open File"),
                                         {QStringLiteral("*.K01 (*.K01 *.k01)"), QStringLiteral("*.* (*)")});
    if (chosen.isEmpty())
        return;
    // A FIFO, a device or an oversized file is refused before anything reads it.
    if (const QString refusal = CheckK01InputFile(chosen); !refusal.isEmpty()) {
        ShowErrorMsg(refusal);
        return;
    }

    TdmAllPages &dm = *dmAllPages;
    // Declared before the first copying step, so the returns and exceptions below all pass through
    // its destructor.
    WorkCopies copies;
    // The file's name supplies the number that the owner check compares: 12345678.K01 gives
    // 12345678.
    const QString ban = TextBeforeDot(QFileInfo(chosen).fileName());
    ResetK01Load(dm, ban);

    // Plain and of this business: copied; otherwise deciphered under the tax registration number.
    try {
        if (!CopyOrDecipherK01(chosen, ban, copies.A, this))
            return;
    } catch (const std::exception &) {
        // One fixed text covers whatever went wrong while copying or deciphering. A cancelled
        // tax-number dialog does not come here: it returns false and ends the road without a
        // message.
        ShowErrorMsg(QStringLiteral("K01檔讀檔失敗！"));
        return;
    }

    ClearReadOnlyAttr(copies.A);
    ShareWorkCopy(copies.A, copies.B); // the filing as read: the key separator replaces A
    dm.TxtExt = K01TxtExt;

    // The signature is looked for in the chosen file, not in the work copy. When it is found the
    // road ends whatever the user answers, and the converted file has to be chosen anew.
    if (HasUtf8Signature(chosen)) {
        OfferConversionProgram(chosen);
        return;
    }
    VerifyWorkCopy(chosen, copies.A, copies.B);
}

void TZelVerifyForm::VerifyWorkCopy(const QString &chosen, const QString &workCopy, const QString &filing)
{
    TK01VerifyInput input;
    input.ChosenFile = chosen;
    input.WorkCopy = workCopy;
    input.MainBAN = dmAllPages->FMainBAN;
    input.VerifyType = VerifyType;
    input.Definitions = JsonDefsRoot;
    input.FormatReport = [this](QObject *sender, const TFormatReport &msg) { displayErrorMsg(sender, msg); };

    // The progress form stands while the content rules run and the results are shown.
    std::unique_ptr<TfrmPrintProgress> progress;
    // The engine calls this at the start of its stages. Only the content rules create the form, so
    // progress stays null when the verification stops earlier, and the scope exit below uses that
    // to tell the two cases apart.
    input.StageBegins = [&](TK01VerifyStage stage) {
        if (stage != TK01VerifyStage::ContentRules)
            return;
        progress = std::make_unique<TfrmPrintProgress>(this);
        progress->pbrPrint->setRange(0, 100);
        // The bar stands at 100 of 100 from the start; it shows that work is going on, not how far
        // it has come.
        progress->pbrPrint->setValue(100);
        progress->labInfo->clear();
        plat::presenter().showWindow(progress.get());
    };
    // Declared after progress, so it runs before the form is destroyed, on a normal return as well
    // as on an exception.
    plat::ScopeExit finish([&progress] {
        if (!progress)
            return;
        QApplication::restoreOverrideCursor();
        CloseK01RecordFile(*dmAllPages);
    });

    const TK01VerifyResult result = VerifyK01WorkCopy(input, *dmAllPages, *ZEL_PAGE130, *Errors);
    // This asks whether there is an exit code, not whether it is zero: a stored 0 means content
    // errors and goes on to ShowVerifyResult.
    if (!result.ExitCode) {
        ShowVerifyStop(result);
        return;
    }
    ShowVerifyResult(result, filing);
    // main returns this value when the window closes, so the last verification that got this far
    // decides the process exit code.
    ExitCode = *result.ExitCode;
    progress->close();
}

void TZelVerifyForm::ShowVerifyStop(const TK01VerifyResult &result)
{
    switch (result.Outcome) {
    case TK01VerifyOutcome::NoDefinitions:
        ShowErrorMsg(QStringLiteral("媒體檔格式定義無法載入，無法審核！"));
        break;
    case TK01VerifyOutcome::NoData:
    case TK01VerifyOutcome::WrongYear:
        ShowInfoMsg(result.StopMessage);
        setWindowTitle(QStringLiteral("檢查資料: 審核檔案尚未開啟！"));
        break;
    case TK01VerifyOutcome::FatalFindings:
        // The list kind "1" goes with the fatal format findings; ShowVerifyResult uses "2" for
        // content errors.
        ShowErrorList(result.Fatal.Message, QStringLiteral("1"), result.Fatal.Count);
        ShowErrorMsg(QStringLiteral("申報檔案﹝資料格式﹞有錯誤"));
        break;
    default: // the format check's report is in the message list already
        break;
    }
}

void TZelVerifyForm::ShowVerifyResult(const TK01VerifyResult &result, const QString &filing)
{
    if (result.Outcome == TK01VerifyOutcome::ContentErrors) {
        ShowErrorList(*Errors, QStringLiteral("2"), Errors->Count());
        ShowErrorMsg(QStringLiteral("【申 報 檔 案﹝資 料 內 容﹞發 現 錯 誤】"));
        return;
    }
    // The box comes back after an upload or a print, so the user can do both, in either order or
    // repeatedly. Any choice other than 1 and 2 leaves the loop.
    for (;;) {
        const int choice = ShowConfirmBox(result.CleanMessage, QStringLiteral("K01"), VerifyType);
        if (choice == 1)
            UploadFiling(QStringLiteral("K"), filing, dmAllPages->FMainBAN, result.DataYear,
                         result.InvestorCount);
        else if (choice == 2)
            PrintPRC117();
        else
            break;
    }
}
