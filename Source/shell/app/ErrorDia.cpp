/*
 * Composes the error list as heading, body and closing part, shows it in a dialog, and prints or
 * saves it from there. ShowErrorList joins the lines, creates the shared dialog if there is none,
 * gives the lines to its memo and runs it; the print and save buttons take the lines back from the
 * memo. The heading reads TaxYear and the current verify file's number and extension while it is
 * composed, so these must be set before the list is shown. Saving tries the ANSI code page first
 * and falls back to UTF-8.
 */
#include "ErrorDia.h"

#include "ui_TfrmErrorDialog.h"

#include "BaseLib.h"
#include "DialogKit.h"
#include "IdCheck.h"
#include "LongText.h"
#include "Presenter.h"
#include "Progress.h"
#include "RptVeriErrLst.h"
#include "SafeFile.h"
#include "TAXCom.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerCtrls.h"
#include "VerifyFileInfo.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

// Set by CreateErrorDialog and cleared by the dialog's own destructor, so it does not dangle when
// a parent widget deletes the dialog.
TfrmErrorDialog *frmErrorDialog = nullptr;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QChar kIdeographicSpace(0x3000);

QString Blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

QString IdeographicSpaces(int count)
{
    return QString(count, kIdeographicSpace);
}

// TaxYear's first three characters as a number, in full-width digits.
QString FullWidthYear()
{
    // Going through a number drops leading zeros: "099" gives the two full-width digits of 99. A
    // text that is not a number gives 0.
    return ToFullWidthDigits(QString::number(plat::strToIntDef(TaxYear.left(3), 0)));
}

QString ProductVersionText()
{
    TVersionControl version;
    version.BeginLoading();
    version.EndLoading();
    // The precisions pad with zeros: major 1, minor 2, release 3 and build 4 give "1.02 0030004".
    return plat::format(QStringLiteral("%d.%.02d"),
                        {qint64(version.ProductVersionMajor()), qint64(version.ProductVersionMinor())}) +
           QLatin1Char(' ') +
           plat::format(QStringLiteral("%.3d%.4d"),
                        {qint64(version.ProductVersionRelease()), qint64(version.ProductVersionBuild())});
}

QString RocTodayWithSlashes()
{
    const QString today = RocToday();
    // Cuts by position and so relies on a three-digit year: "1130501" becomes "113/05/01".
    return today.mid(0, 3) + QLatin1Char('/') + today.mid(3, 2) + QLatin1Char('/') + today.mid(5, 2);
}

// The memo's height leaves room for the buttons: the window height less 65 on the original
// platform, whose window height counts the 34 pixels of title bar and frame.
constexpr int kMemoBottomGap = 31;
// The buttons start 30 pixels above the bottom edge and the memo ends 31 above it, which leaves
// one free pixel row over the buttons and one under them.
constexpr int kButtonHeight = 29;

} // namespace

QString ErrorListSeparator()
{
    return Blanks(2) + QString(92, QLatin1Char('=')) + kIdeographicSpace;
}

// Ten lines, the first one empty, each ended by CR LF, so the body can follow directly. Kind "1"
// selects the title for format errors; any other value gets the one for content errors.
QString BuildErrorListHeader(const QString &Kind, const QString &Separator)
{
    const QString year = FullWidthYear();
    const QString kindTitle = Kind == QLatin1String("1") ? QStringLiteral("【﹝一﹞資料格式錯誤】")
                                                         : QStringLiteral("【﹝二﹞資料內容錯誤】");
    const QString ban = CurrentMainBAN();
    QString text;
    text += kCrLf;
    text += kIdeographicSpace + Blanks(42) + year +
            QStringLiteral("年度營利事業投資人明細及分配盈餘媒體申報審核異常清單") + kCrLf;
    text += kIdeographicSpace + Blanks(36) + kindTitle + kCrLf;
    text += QStringLiteral("　媒申檔案：") + ban + CurrentTxtExt() + Blanks(89) + QStringLiteral("版本：") +
            ProductVersionText() + kCrLf;
    text += IdeographicSpaces(6) + Blanks(63) + QStringLiteral("列印日期：") + RocTodayWithSlashes() + kCrLf;
    text += Blanks(2) + QStringLiteral("統一編號：") + QLatin1Char(' ') + ban + kCrLf;
    text += Separator + kCrLf;
    text += QStringLiteral("　錯誤代號　　錯誤原因") + kCrLf;
    text += IdeographicSpaces(7) + QStringLiteral("檔案資料內容") + kCrLf;
    text += Separator + kCrLf;
    return text;
}

// Count is printed as passed in; it is not checked against the lines of the body.
QString BuildErrorListFooter(const QString &Separator, int Count)
{
    QString text;
    text += Separator + kCrLf;
    text += Blanks(14) + QStringLiteral("合計錯誤項目：") + QLatin1Char(' ') + QString::number(Count) + kCrLf;
    text += Separator + kCrLf;
    text += Blanks(10) + QStringLiteral("貴公司所申報之") + FullWidthYear() +
            QStringLiteral("年度營利事業投資人明細及分配盈餘媒體申報檔案，經審核結果發現上述錯誤，請釐正之後"
                           "，再重新執行本項審核系統。") +
            kCrLf;
    return text;
}

QString BuildErrorList(const QString &ErrorText, const QString &Kind, int Count)
{
    const QString separator = ErrorListSeparator();
    QString text = BuildErrorListHeader(Kind, separator);
    // Each line gets its own CR LF, so the closing part starts on a new line even when ErrorText
    // lacks a final line break.
    for (const QString &line : MemoLines(ErrorText))
        text += line + kCrLf;
    text += BuildErrorListFooter(separator, Count);
    return text;
}

namespace {

// Heading, body and closing part, the body followed by a line break when it does not end
// with one.
template <typename Body>
std::shared_ptr<const TTextLines> ListLines(const QString &Kind, int Count, Body &&appendBody)
{
    // One separator serves both the heading and the closing part, so their rules are equally long.
    const QString separator = ErrorListSeparator();
    auto lines = std::make_shared<TJoinedLines>();
    lines->Append(BuildErrorListHeader(Kind, separator));
    appendBody(*lines);
    // Without this, a body that stops in mid-line would run into the separator.
    if (!lines->EndsInLineEnd())
        lines->Append(kCrLf);
    lines->Append(BuildErrorListFooter(separator, Count));
    return lines;
}

void ShowListLines(std::shared_ptr<const TTextLines> lines)
{
    // Does nothing when the dialog exists; the same dialog then gets the new lines in place of the
    // old.
    CreateErrorDialog();
    frmErrorDialog->Memo1()->SetLines(std::move(lines));
    plat::presenter().execDialog(frmErrorDialog);
}

constexpr qsizetype kFileChunk = 1 << 16; // characters converted and written at a time

} // namespace

std::shared_ptr<const TTextLines> ErrorListLines(const QString &ErrorText, const QString &Kind, int Count)
{
    // Capturing by reference is enough, because ListLines calls the lambda before it returns.
    return ListLines(Kind, Count, [&ErrorText](TJoinedLines &lines) { lines.Append(ErrorText); });
}

std::shared_ptr<const TTextLines> ErrorListLines(const TError &Errors, const QString &Kind, int Count)
{
    return ListLines(Kind, Count, [&Errors](TJoinedLines &lines) { Errors.AppendComposed(lines); });
}

// Writes in at most two passes. The first encodes piece by piece in the ANSI code page and checks
// each piece by converting it back; the first piece that differs ends the pass, and the second
// writes everything again as UTF-8 after a byte-order mark. An error raised on the way leaves
// before commit().
void WriteErrorListFile(const QString &fileName, const TTextLines &lines)
{
    plat::SafeFileWriter file(fileName);
    // In the ANSI code page while every piece converts back unchanged; else again, as UTF-8.
    bool ansi = true;
    for (int pass = 0; pass < 2; ++pass) {
        if (!ansi)
            file.writeOrRaise(QByteArrayView("\xEF\xBB\xBF"));
        QString chunk;
        bool lost = false;
        // Returns false to stop ForEach once a piece has lost characters. In the UTF-8 pass lost
        // stays false, so that pass runs to the end.
        const auto flush = [&] {
            if (ansi) {
                const QByteArray bytes = plat::toAnsi(chunk);
                lost = plat::fromAnsi(bytes) != chunk;
                if (!lost)
                    file.writeOrRaise(bytes);
            } else {
                file.writeOrRaise(chunk.toUtf8());
            }
            chunk.resize(0);
            return !lost;
        };
        lines.ForEach(0, lines.Count(), [&](const QString &line) {
            // Only whole lines are added, so no character is split between two pieces; a piece may
            // exceed kFileChunk by the length of its last line.
            chunk += line;
            chunk += kCrLf;
            plat::pumpEvents();
            return chunk.size() < kFileChunk || flush();
        });
        // Writes the rest that stayed below kFileChunk. This piece can be the first to lose
        // characters, so lost is tested again afterwards.
        if (!lost)
            flush();
        if (!lost)
            break;
        ansi = false;
        // Pieces already written in the ANSI code page are discarded, so the file never mixes two
        // encodings.
        file.seek(0);
        file.resize(0);
    }
    file.commit();
}

QByteArray ErrorListFileBytes(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    const QByteArray ansi = plat::toAnsi(text);
    // The same choice as in WriteErrorListFile, made on the whole text at once: one character that
    // does not convert back turns all of it into UTF-8.
    if (plat::fromAnsi(ansi) == text)
        return ansi;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Gives three pairs of left edge and width. Up to the limit the positions are fixed; above it each
// button gets a third of the width. A width of 800 on an 800-pixel screen exceeds 669, so w is 267
// and the left edges are 1, 267 and 534; on a 1024-pixel screen the same width stays fixed.
TErrorListButtonGeometry ErrorListButtonLayout(int clientWidth, int screenWidth)
{
    const int limit = screenWidth == 800 ? 669 : 1000;
    if (clientWidth <= limit)
        return {1, 222, 223, 222, 439, 222};
    const int w = int(std::nearbyint(clientWidth / 3.0));
    return {1, w, w, w, 2 * w, w};
}

TfrmErrorDialog::TfrmErrorDialog(QWidget *parent)
    : plat::DialogBase(parent), ui(std::make_unique<Ui::TfrmErrorDialog>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmErrorDialog"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    FormCreate();
}

TfrmErrorDialog::~TfrmErrorDialog()
{
    // The test keeps the shared pointer intact when some other instance of this class is
    // destroyed.
    if (frmErrorDialog == this)
        frmErrorDialog = nullptr;
}

void TfrmErrorDialog::FormCreate()
{
    ui->Memo1->setFont(FormFont(QStringLiteral("細明體"), 16));
    const QFont buttonFont = FormFont(QStringLiteral("標楷體"), 16, true);
    ui->BitBtn1->setIcon(DialogGlyph(TDialogGlyph::Print));
    ui->BitBtn3->setIcon(DialogGlyph(TDialogGlyph::Save));
    ui->BitBtn2->setIcon(DialogGlyph(TDialogGlyph::Close));
    for (QPushButton *button : {ui->BitBtn1, ui->BitBtn3, ui->BitBtn2})
        button->setFont(buttonFont);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn1Click(); }); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn3Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn2Click(); }); });
    setTabOrderList({ui->Memo1, ui->BitBtn1, ui->BitBtn3, ui->BitBtn2});
    // Places the memo and buttons once at the initial size, without waiting for a resize event.
    FormResize();
}

TLineListView *TfrmErrorDialog::Memo1() const
{
    return ui->Memo1;
}

QPushButton *TfrmErrorDialog::BitBtn1() const
{
    return ui->BitBtn1;
}

QPushButton *TfrmErrorDialog::BitBtn3() const
{
    return ui->BitBtn3;
}

QPushButton *TfrmErrorDialog::BitBtn2() const
{
    return ui->BitBtn2;
}

QStringList TfrmErrorDialog::MemoLinesOf() const
{
    const QString text = ui->Memo1->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void TfrmErrorDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window; the position the user chose is then kept.
    if (!event->spontaneous())
        CenterOnScreen(this);
    plat::DialogBase::showEvent(event);
}

void TfrmErrorDialog::resizeEvent(QResizeEvent *event)
{
    plat::DialogBase::resizeEvent(event);
    FormResize();
}

void TfrmErrorDialog::FormResize()
{
    const int clientWidth = width();
    const int clientHeight = height();
    // The lower bound keeps the height from going negative in a window less than 31 pixels high.
    ui->Memo1->setGeometry(0, 0, clientWidth, std::max(0, clientHeight - kMemoBottomGap));
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 1024 selects the wider limit of ErrorListButtonLayout.
    const int screenWidth = shown ? shown->geometry().width() : 1024;
    const TErrorListButtonGeometry g = ErrorListButtonLayout(clientWidth, screenWidth);
    const int top = clientHeight - kButtonHeight - 1;
    ui->BitBtn1->setGeometry(g.left1, top, g.width1, kButtonHeight);
    ui->BitBtn3->setGeometry(g.left3, top, g.width3, kButtonHeight);
    ui->BitBtn2->setGeometry(g.left2, top, g.width2, kButtonHeight);
}

void TfrmErrorDialog::BitBtn1Click()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, also when printing throws.
    struct RestoreCursor
    {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    printErrLst(ui->Memo1->Lines());
}

void TfrmErrorDialog::BitBtn3Click()
{
    // The communication data module's save dialog, as it was last used.
    plat::FileDialogRequest local;
    // A reference, so with the data module present the settings and the chosen name stay in its
    // dialog; otherwise they go with the local request.
    plat::FileDialogRequest &request = dmTAXCom ? dmTAXCom->SaveDialog : local;
    request.kind = plat::FileDialogRequest::Save;
    request.filters = QStringList{QStringLiteral("錯誤清單 (*.TXT)")};
    request.defaultSuffix = QStringLiteral("TXT");
    // FileNamePart replaces path separators in the business number, so the proposed name stays
    // directly under ExeDir.
    request.fileName = ExeDir + FileNamePart(CurrentMainBAN()) + QStringLiteral("_Error.TXT");
    const std::optional<QString> chosen = plat::presenter().fileDialog(request);
    if (!chosen || chosen->isEmpty())
        return;
    request.fileName = *chosen;
    // Set only after the file dialog has closed, so the wait cursor covers just the writing.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor
    {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    WriteErrorListFile(*chosen, *ui->Memo1->Lines());
}

void TfrmErrorDialog::BitBtn2Click()
{
    setModalResult(plat::mrCancel);
}

// The parent counts only for the call that creates the dialog; later calls ignore it.
void CreateErrorDialog(QWidget *parent)
{
    if (!frmErrorDialog)
        frmErrorDialog = new TfrmErrorDialog(parent);
}

void FreeErrorDialog()
{
    // Deleting a null pointer does nothing, so this may be called without a dialog or twice.
    delete frmErrorDialog;
    frmErrorDialog = nullptr;
}

void ShowErrorList(const QString &ErrorText, const QString &Kind, int Count)
{
    ShowListLines(ErrorListLines(ErrorText, Kind, Count));
}

void ShowErrorList(const TError &Errors, const QString &Kind, int Count)
{
    ShowListLines(ErrorListLines(Errors, Kind, Count));
}
