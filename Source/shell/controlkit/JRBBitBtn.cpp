#include "JRBBitBtn.h"

#include "DialogBase.h"
#include "KitColors.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {
struct KindInfo
{
    const char16_t *caption;
    const char *glyph;
    const char16_t *hint;
};

const KindInfo kKinds[] = {
    {u"新增", "CBK_APPEND", u"請先將編輯畫面上之欄位資料於輸入完整後, 按下此鈕即可完成新增作業."},
    {u"修改", "CBK_UPDATE", u"請先將編輯畫面上之欄位資料於修改完整後, 按下此鈕即可完成修改作業."},
    {u"刪除", "CBK_DELETE", u"按下此鈕即可完成刪除此筆資料."},
    {u"清除|顯示", "CBK_CLEAR",
     u"清除畫面上所顯示之所有欄位, 但是資料庫之資料依然保留不予變動|還原顯示資料庫中之資料至各畫面欄位."},
    {u"查詢", "CBK_QUERY", u"於畫面上將欲查詢之條件資料輸入, 再按此鈕即可進入查詢模式."},
    {u"第一筆", "CBK_FIRST", u"移動編輯位置至第一筆, 並將資料顯示."},
    {u"上一筆", "CBK_PRIOR", u"移動編輯位置至上一筆, 並將資料顯示."},
    {u"下一筆", "CBK_NEXT", u"移動編輯位置至下一筆, 並將資料顯示."},
    {u"最後一筆", "CBK_LAST", u"移動編輯位置至最後一筆, 並將資料顯示."},
    {u"離開", "CBK_QUIT", u"離開此一編輯畫面."},
    {u"說明", "CBK_HELP", u"提供操作畫面之說明."},
};

bool hasInfo(TJRBBitBtnKind kind)
{
    return kind >= cbkAppend && kind < cbkCustom;
}
} // namespace

TJRBBitBtn::TJRBBitBtn(QWidget *parent) : QPushButton(parent)
{
    resize(108, 25);
    setIconSize(QSize(14, 13));
    connect(this, &QAbstractButton::clicked, this, [this] { plat::runHandler(this, [this] { Click(); }); });
}

TJRBBitBtn::~TJRBBitBtn() = default;

QString TJRBBitBtn::KindCaption(TJRBBitBtnKind kind)
{
    return hasInfo(kind) ? QString::fromUtf16(kKinds[kind].caption) : QString();
}

QString TJRBBitBtn::KindHint(TJRBBitBtnKind kind)
{
    return hasInfo(kind) ? QString::fromUtf16(kKinds[kind].hint) : QString();
}

QString TJRBBitBtn::KindGlyphResource(TJRBBitBtnKind kind)
{
    return hasInfo(kind) ? QStringLiteral(":/controlkit/%1.png").arg(QLatin1String(kKinds[kind].glyph))
                         : QString();
}

void TJRBBitBtn::SetCaption(const QString &caption)
{
    FCaption = caption;
    RefreshKindCaption();
}

void TJRBBitBtn::SetKind(TJRBBitBtnKind kind)
{
    if (kind == FKind)
        return;
    if (kind != cbkCustom) {
        FCaption = KindCaption(kind);
        FModalResult = kind == cbkQuit ? plat::mrAbort : plat::mrNone;
    }
    FNumGlyphs = 2;
    FKind = kind;
    LoadGlyph();
    RefreshKindCaption();
    update();
}

void TJRBBitBtn::LoadGlyph()
{
    const QString resource = KindGlyphResource(FKind);
    if (resource.isEmpty())
        return; // a custom button keeps the glyph it has
    const QImage pair(resource);
    QIcon icon;
    if (!pair.isNull()) {
        const int w = pair.width() / 2;
        icon.addPixmap(QPixmap::fromImage(pair.copy(0, 0, w, pair.height())), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(pair.copy(w, 0, w, pair.height())), QIcon::Disabled);
    }
    setIcon(icon);
}

void TJRBBitBtn::RefreshKindCaption()
{
    QString shown = FCaption;
    IJRBKernel *kernel = JRBKernel();
    if (FKind == cbkClearShow) {
        const qsizetype bar = shown.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            shown = kernel && kernel->InClear() ? shown.mid(bar + 1, 255) : shown.left(bar);
    }
    if (kernel && FKind <= cbkQuit) {
        const QKeySequence shortcut = kernel->ActionShortCut(TJRBActionType(FKind));
        if (!shortcut.isEmpty())
            shown += QLatin1Char('[') + shortcut.toString(QKeySequence::PortableText) + QLatin1Char(']');
    }
    setText(shown);
}

void TJRBBitBtn::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    UpdateScreenEnabled();
}

void TJRBBitBtn::SetActionEnabled(bool enabled)
{
    FActionEnabled = enabled;
    UpdateScreenEnabled();
}

void TJRBBitBtn::UpdateScreenEnabled()
{
    setEnabled(FEnabled && FActionEnabled);
}

void TJRBBitBtn::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    update();
}

void TJRBBitBtn::OwnClick()
{
    if (FModalResult != plat::mrNone) {
        if (auto *dialog = qobject_cast<plat::DialogBase *>(window()))
            dialog->setModalResult(FModalResult);
        else if (auto *plain = qobject_cast<QDialog *>(window()))
            QMetaObject::invokeMethod(
                plain, [plain, r = FModalResult] { plain->done(r); }, Qt::QueuedConnection);
    }
    if (OnClick)
        OnClick(this);
}

void TJRBBitBtn::RunKindAction()
{
    switch (FKind) {
    case cbkQuit:
        if (QWidget *form = window(); form && form != this)
            form->close();
        else
            OwnClick();
        break;
    case cbkHelp: // there is no help system: the button's own click
    case cbkCustom:
        OwnClick();
        break;
    default:
        RunKernelAction(JRBKernel(), TJRBActionType(FKind));
        break;
    }
}

void TJRBBitBtn::Click()
{
    bool canActive = true;
    if (BeforeClick)
        BeforeClick(this, FKind, canActive);
    QPointer<TJRBBitBtn> self(this);
    const TJRBBitBtnKind kind = FKind;
    auto finish = [&] {
        if (self && AfterClick)
            AfterClick(this, kind);
        if (self)
            SetEnabled(true);
    };
    SetEnabled(false);
    try {
        if (!JRBKernel())
            OwnClick();
        else if (canActive)
            RunKindAction();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

IJRBKernel *TJRBBitBtn::JRBKernel() const
{
    return FKernelLink.Kernel();
}

void TJRBBitBtn::AttachKernel(IJRBKernel *kernel)
{
    FKernelLink.Attach(kernel);
}

int TJRBBitBtn::KernelNotify(int code)
{
    if (!IsFormShowing(this))
        return 0;
    IJRBKernel *kernel = JRBKernel();
    switch (code) {
    case knResetData:
        if (kernel) {
            if ((FKind == cbkFirst || FKind == cbkPrior) && !kernel->Bof())
                SetActionEnabled(true);
            if ((FKind == cbkNext || FKind == cbkLast) && !kernel->Eof())
                SetActionEnabled(true);
        }
        RefreshKindCaption();
        break;
    case knResetState: {
        if (!kernel) {
            SetActionEnabled(false);
            break;
        }
        bool enabled = FKind == cbkCustom ? FActionEnabled : kernel->Active();
        if (enabled) {
            switch (FKind) {
            case cbkAppend:
            case cbkUpdate:
                enabled = kernel->CanModify();
                break;
            case cbkDelete:
                enabled = kernel->CanModify() && !kernel->IsEmpty();
                break;
            case cbkQuery:
                enabled = !kernel->IsEmpty();
                break;
            case cbkFirst:
            case cbkPrior:
                enabled = !kernel->Bof() && !kernel->IsEmpty();
                break;
            case cbkNext:
            case cbkLast:
                enabled = !kernel->Eof() && !kernel->IsEmpty();
                break;
            default:
                break;
            }
        }
        SetActionEnabled(enabled);
        RefreshKindCaption();
        break;
    }
    case knClearData:
        RefreshKindCaption();
        break;
    case knQueryMode:
        if (FKind == cbkQuery && kernel)
            SetActive(kernel->InQuery());
        break;
    default:
        break;
    }
    return 0;
}

bool TJRBBitBtn::event(QEvent *event)
{
    // Alt + the marked letter: the first control of the form with that mnemonic wins, as for
    // every other control of the kit, rather than Qt's cycling between equal mnemonics.
    if (event->type() == QEvent::Shortcut) {
        plat::dispatchMnemonic(window(), plat::mnemonicOf(text()));
        return true;
    }
    return QPushButton::event(event);
}

void TJRBBitBtn::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!FActive)
        return;
    QPainter p(this);
    const QColor blue = plat::toQColor(clBlue);
    plat::frameRect(p, rect().adjusted(2, 2, -2, -2), blue);
    plat::frameRect(p, rect().adjusted(3, 3, -3, -3), blue);
}

void TJRBBitBtn::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        AttachKernel(FindKernel(this));
}
