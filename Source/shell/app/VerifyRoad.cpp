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
#include "IdCheck.h"
#include "MediaFormat.h"
#include "Presenter.h"
#include "ProcessLauncher.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "UpLoadSteps.h"
#include "WaitIndicator.h"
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

#include <nlohmann/json.hpp>

#include <memory>

int ExitCode = 0;

TfrmPrintProgress::TfrmPrintProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintProgress"));
    setWindowTitle(QStringLiteral("列表進度"));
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

QString CleanVerifyMessage(const QString &MainBAN, const QString &TxtExt, const QString &VerifyTp)
{
    QString message = QStringLiteral("【 媒申檔案：") + MainBAN + TxtExt +
                      QStringLiteral("　審  核  資  料  無  誤 】\r\n");
    if (VerifyTp == QLatin1String("1"))
        message += QStringLiteral(
            "   可直接申報上傳，或於申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所");
    else if (VerifyTp == QLatin1String("2"))
        message += QStringLiteral("   申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所");
    return message;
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
    const std::optional<QString> chosen = plat::presenter().fileDialog(request);
    return chosen ? *chosen : QString();
}

bool CopyOrDecipherK01(const QString &chosen, const QString &ban, const QString &workCopy, QWidget *mainForm)
{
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

void AttachWorkCopy(const QString &workCopy)
{
    ClearReadOnlyAttr(workCopy);
    InsertKeySeparator(workCopy);
    dmAllPages->sfK01->SetDataFileName(workCopy);
    dmAllPages->Clear();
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
        B = m_reservedB + QStringLiteral(".k01"); // made by CopyFileInto, exclusively and owner-only
    }
    ~WorkCopies()
    {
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

// Closes the wait form however the loading ends.
struct WaitGuard
{
    ~WaitGuard() { CloseWait(); }
};

void OfferConversionProgram(const QString &chosen)
{
    const QString question = QStringLiteral(
        "所選的檔案當中有 UTF-8 的 BOM 符號, 請移除 BOM 符號之後, 再進行審核作業.\r\n\r\n"
        "本系統提供有工具程式可以移除 BOM 符號, 請問是否要啟動工具程式?");
    if (!AskYesNo(question))
        return;
    QString program = plat::findFileCaseInsensitive(plat::programDir(), QStringLiteral("ZelTransB5ToU8.exe"));
    if (!QFileInfo::exists(program))
        program = plat::findFileCaseInsensitive(plat::programDir(), QStringLiteral("ZelTransB5ToU8"));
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
    FVerifying = true;
    QAction *item = MenuItem(QStringLiteral("N3"));
    item->setEnabled(false);
    try {
        RunVerifyRoad();
    } catch (const std::exception &e) {
        const auto *ours = dynamic_cast<const Exception *>(&e);
        ShowErrorMsg(ours ? ours->message() : QString::fromLocal8Bit(e.what()));
    }
    item->setEnabled(true);
    FVerifying = false;
}

void TZelVerifyForm::RunVerifyRoad()
{
    AskVerifyType();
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
    WorkCopies copies;
    dm.FatalErrorMessage.clear();
    dm.FatalErrorCount = 0;
    dm.FMainBAN = TextBeforeDot(QFileInfo(chosen).fileName());
    dm.FatalError = false;

    // Plain and of this business: copied; otherwise deciphered under the tax registration number.
    try {
        if (!CopyOrDecipherK01(chosen, dm.FMainBAN, copies.A, this))
            return;
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("K01檔讀檔失敗！"));
        return;
    }

    ClearReadOnlyAttr(copies.A);
    CopyFileInto(copies.A, copies.B);
    dm.TxtExt = QStringLiteral(".K01");

    if (HasUtf8Signature(chosen)) {
        OfferConversionProgram(chosen);
        return;
    }

    if (!JsonDefsRoot) {
        ShowErrorMsg(QStringLiteral("媒體檔格式定義無法載入，無法審核！"));
        return;
    }
    const int formatResult = CheckMediaFileFormat(copies.A, *JsonDefsRoot, true, QStringLiteral("K01"),
                                                  [this](QObject *sender, const QString &msg) {
                                                      displayErrorMsg(sender, msg);
                                                  });
    if (formatResult != 0)
        return;

    AttachWorkCopy(copies.A);

    QString investorCount;
    if (!LoadWorkCopy(chosen, investorCount))
        return;
    RunContentRules(copies.B, investorCount);
}

bool TZelVerifyForm::LoadWorkCopy(const QString &chosen, QString &investorCount)
{
    TdmAllPages &dm = *dmAllPages;
    auto stopWith = [&](const QString &message) {
        ShowInfoMsg(message);
        dm.Clear();
        dm.sfK01->SetDataFileName(QString());
        setWindowTitle(QStringLiteral("檢查資料: 審核檔案尚未開啟！"));
        return false;
    };
    WaitGuard wait;
    try {
        ShowWait(LoadingWaitText);
        if (!IsBusinessNoValid(dm.FMainBAN)) {
            dm.FatalErrorMessage += QStringLiteral("　媒體申報檔案【") + dm.FMainBAN + dm.TxtExt
                                    + QStringLiteral("】檔名之統一編號邏輯檢查有誤，無法審核！\r\n");
            ++dm.FatalErrorCount;
            dm.FatalError = true;
        }
        dm.sfK01->Execute();
        if (dm.sfK01->Count() == 0 && dm.FatalErrorCount == 0)
            return stopWith(QStringLiteral("媒申檔案：") + dm.FMainBAN + dm.TxtExt + QStringLiteral("  無任何資料，無法審核！"));
        const QString year = dm.srPage13C1->FieldByName(QStringLiteral("A_18"))->Text();
        if (year != QLatin1String("114"))
            return stopWith(QStringLiteral("媒申檔案：") + dm.FMainBAN + dm.TxtExt + QStringLiteral("  資料年度為(") + year
                            + QStringLiteral(")，非本年度資料，無法審核！"));
        TStructRecord *garbage = dm.srGarbage;
        for (garbage->First(); !garbage->Eof(); garbage->Next()) {
            const QString line = plat::trimRight(garbage->FieldByName(QStringLiteral("FromLineNo"))->AsString());
            dm.FatalErrorMessage += QStringLiteral("　第　") + line.rightJustified(4, QLatin1Char(' '))
                                    + QStringLiteral("　行") + QStringLiteral("【") + dm.FMainBAN
                                    + QStringLiteral(".K01】檔案：") + QStringLiteral(" 資料內容無法對應到正確媒申格式\r\n");
            ++dm.FatalErrorCount;
            dm.FatalError = true;
        }
        if (!dm.FatalError) {
            investorCount = QString::number(dm.srPage13C3->Count());
            return true;
        }
        CloseWait();
        ShowErrorList(dm.FatalErrorMessage, QStringLiteral("1"), dm.FatalErrorCount);
        ShowErrorMsg(QStringLiteral("申報檔案﹝資料格式﹞有錯誤"));
        dm.sfK01->SetDataFileName(QString());
        dm.Clear();
        return false;
    } catch (const std::exception &e) {
        const auto *ours = dynamic_cast<const Exception *>(&e);
        const QString message = ours ? ours->message() : QString::fromLocal8Bit(e.what());
        throw Exception(message + QLatin1Char('\r') + QStringLiteral("批次載入資料檔:") + chosen + QStringLiteral("有誤"));
    }
}

void TZelVerifyForm::RunContentRules(const QString &filing, const QString &investorCount)
{
    TdmAllPages &dm = *dmAllPages;
    auto progress = std::make_unique<TfrmPrintProgress>(this);
    progress->pbrPrint->setRange(0, 100);
    progress->pbrPrint->setValue(100);
    progress->labInfo->clear();
    plat::presenter().showWindow(progress.get());
    struct Finish
    {
        TdmAllPages &dm;
        ~Finish()
        {
            QApplication::restoreOverrideCursor();
            if (dm.sfK01->Active())
                dm.sfK01->Close();
        }
    } finish{dm};

    ZEL_PAGE130->Clear();
    ZEL_PAGE130->SetData(dm.srPage13C1, dm.srPage13C2, dm.srPage13C3);
    ZEL_PAGE130->Verify();
    Errors->Clear();
    Errors->InportError(ZEL_PAGE130->ClassError());

    if (Errors->Count() == 0) {
        const QString message = CleanVerifyMessage(dm.FMainBAN, dm.TxtExt, VerifyType);
        const QString dataYear = dm.srPage13C1->FieldByName(QStringLiteral("A_18"))->Text();
        for (;;) {
            const int choice = ShowConfirmBox(message, QStringLiteral("K01"), VerifyType);
            if (choice == 1)
                UploadFiling(QStringLiteral("K"), filing, dm.FMainBAN, dataYear, investorCount);
            else if (choice == 2)
                PrintPRC117();
            else
                break;
        }
        ExitCode = 1;
    } else {
        ShowErrorList(Errors->ComposeErrorStr(), QStringLiteral("2"), Errors->Count());
        ShowErrorMsg(QStringLiteral("【申 報 檔 案﹝資 料 內 容﹞發 現 錯 誤】"));
        ExitCode = 0;
    }
    progress->close();
}
