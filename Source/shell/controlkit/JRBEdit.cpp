/*
 * Implements a line edit that filters its text, limits typing and exchanges one field with a
 * surrounding kernel. A user event passes through event(), which takes a snapshot, then through
 * QLineEdit to textChanged and Change; Change applies MaxLength, calls OnChange and ends in
 * RefilterText. Text set by code takes the same path, normally without the limit. The kernel
 * drives the edit through KernelNotify, while ApplyAutoFormat turns the field's type into filter
 * and display settings. QLineEdit paints the edit when it is focused or left-aligned; otherwise
 * paintEvent draws DisplayText itself. Moves and state changes are passed on to the caption.
 */
#include "JRBEdit.h"

#include "JRBBitBtn.h"
#include "TextCompat.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionFrame>

namespace {
// Gives the edit its own password character.
class PasswordCharStyle final : public QProxyStyle
{
public:
    explicit PasswordCharStyle(QChar c) : m_char(c) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The hint is an int holding the character's code; other hints go on to the underlying
        // style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_char.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_char;
};

bool isNumericField(int type)
{
    // ftWord is not counted here; AddQueryValue adds it for its own test.
    return type == ftSmallint || type == ftInteger || type == ftLargeint;
}
} // namespace

TJRBEdit::TJRBEdit(QWidget *parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // textChanged fires for typed text and for setText alike, so text set by code is filtered too.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // The kernel around a new edit is linked (FKernelLink) without loading data from it: the
    // form that creates the edit is not finished yet.
}

TJRBEdit::~TJRBEdit()
{
    // Set first, so that a text change or data reset during destruction returns at once in Change,
    // RefilterText and ResetControlData.
    FDestroying = true;
    DetachFollowCaption();
}

void TJRBEdit::SetAutoSetFormat(bool on)
{
    if (on == FAutoSetFormat)
        return;
    FAutoSetFormat = on;
    // Turning the option off leaves the settings last taken from the kernel in force.
    if (on)
        ApplyAutoFormat();
}

void TJRBEdit::SetAlignment(TAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    update();
}

void TJRBEdit::SetCheckMask(const QString &mask)
{
    FCheckMask = NormalizeCheckMask(mask);
}

void TJRBEdit::SetJRBDataField(const QString &fieldName)
{
    if (fieldName == FJRBDataField)
        return;
    FJRBDataField = fieldName;
    // Needed beside ApplyAutoFormat, which takes over the alignment only when some other setting
    // differs: two fields alike in all but alignment would otherwise keep the old one. Format
    // comes before data so that the new value is filtered by the new field's rules.
    ApplyAutoAlignment();
    ApplyAutoFormat();
    ResetControlData();
}

void TJRBEdit::SetImeDisabled(bool disabled)
{
    setAttribute(Qt::WA_InputMethodEnabled, !disabled);
}

void TJRBEdit::SetIsMoney(bool on)
{
    // Changes only the painted text for now; the text itself is rewritten when the edit loses
    // focus.
    FIsMoney = on;
    update();
}

void TJRBEdit::SetPercision(int decimals)
{
    FPercision = decimals;
    update();
}

void TJRBEdit::SetUseBig5Type(TJRBUseBig5Type type)
{
    FUseBig5Type = type;
    RefilterText();
}

void TJRBEdit::SetValidTextType(TJRBValidTextType types)
{
    FValidTextType = types;
    RefilterText();
}

void TJRBEdit::SetValidSymbols(const QString &symbols)
{
    FValidSymbols = symbols;
    RefilterText();
}

void TJRBEdit::SetPasswordChar(QChar c)
{
    FPasswordChar = c;
    // A null character means no password: a null style brings back the application's own.
    if (c.isNull()) {
        setEchoMode(QLineEdit::Normal);
        setStyle(nullptr);
        return;
    }
    auto *style = new PasswordCharStyle(c);
    // setStyle takes no ownership, so the edit becomes the parent and deletes the style with
    // itself.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void TJRBEdit::SetNumberLocale(const QLocale &locale)
{
    FLocale = locale;
    update();
}

void TJRBEdit::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    FollowBoundsChanged(); // hidden widgets report their moves late
}

void TJRBEdit::SetFocus()
{
    if (FAlignment != taLeftJustify)
        update();
    setFocus(Qt::OtherFocusReason);
}

QString TJRBEdit::DisplayText() const
{
    QString shown = FIsMoney ? FormatMoneyText(text(), FPercision, FLocale) : text();
    // Masks after the money format, so the number of marks is the length of the formatted amount.
    if (!FPasswordChar.isNull())
        shown.fill(FPasswordChar);
    return shown;
}

void TJRBEdit::EndLoading()
{
    FLoading = false;
    Loaded();
}

void TJRBEdit::Loaded()
{
    ApplyAutoFormat();
}

// --- filtering -------------------------------------------------------------------------------

bool TJRBEdit::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu: {
        // A change these events cause is the user's: MaxLength applies to it.
        const bool outer = FUserEdit;
        // Taken before QLineEdit handles the event, because ApplyTypedLimit needs the old text to
        // find what was inserted. Without a selection the start is the caret and the length is 0.
        FSnapshot.text = text();
        FSnapshot.selectionStart = hasSelectedText() ? selectionStart() : cursorPosition();
        FSnapshot.selectionLength = hasSelectedText() ? int(selectedText().size()) : 0;
        FUserEdit = true;
        const bool result = QLineEdit::event(event);
        FUserEdit = outer;
        return result;
    }
    default:
        return QLineEdit::event(event);
    }
}

void TJRBEdit::Change()
{
    if (FDestroying)
        return;
    if (FUserEdit) {
        // Cleared before anything below can call setText, which re-enters Change: a cut or
        // filtered text must not count as typing.
        FUserEdit = false;
        if (FMaxLength > 0 && ApplyTypedLimit())
            return; // the cut text has been through here already
    }
    // If the filter then alters the text, its setText comes back here and OnChange runs again with
    // the filtered text.
    if (OnChange)
        OnChange(this);
    RefilterText();
}

bool TJRBEdit::ApplyTypedLimit()
{
    const QString now = text();
    const Snapshot &before = FSnapshot;
    // What stays of the old text once the selection is replaced. With a limit of 5, "abcd", the
    // caret at 2 and "XYZ" pasted, kept is 4, inserted 3 and allowed 1: "abXYZcd" becomes "abXcd"
    // with the caret at 3.
    const qsizetype kept = before.text.size() - before.selectionLength;
    const qsizetype inserted = now.size() - kept;
    // Deleting is let through even if the text is still too long, so an overlong text set by code
    // can be shortened.
    if (now.size() <= FMaxLength || inserted <= 0)
        return false;
    const qsizetype at = before.selectionStart;
    // Only an insertion at the caret (typing, pasting) is cut back.
    if (now.left(at) != before.text.left(at) ||
        now.mid(at + inserted) != before.text.mid(at + before.selectionLength))
        return false;
    // The kept part alone may exceed the limit; then nothing of the insertion stays.
    const qsizetype allowed = qMax<qsizetype>(0, FMaxLength - kept);
    if (allowed >= inserted)
        return false;
    setText(now.left(at + allowed) + now.mid(at + inserted));
    setCursorPosition(int(at + allowed));
    return true;
}

void TJRBEdit::RefilterText()
{
    // An edit without a parent keeps its text unfiltered.
    if (FDestroying || !parentWidget())
        return;
    int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    if (caret == 0)
        caret = 1;
    const QString current = text();
    const QString filtered = FilterInputText(current, caret, FUseBig5Type, FValidTextType, FValidSymbols);
    // This also ends the recursion: the setText below re-enters through Change, and the filter
    // then has to return its input unchanged.
    if (filtered == current)
        return;
    setText(filtered);
    // The filtered text can be shorter than the caret position.
    setCursorPosition(qMin(caret, int(filtered.size())));
}

// --- format from the kernel --------------------------------------------------------------------

void TJRBEdit::ApplyAutoFormat()
{
    // Runs even with FAutoSetFormat off: without ceftSymbol no symbols are kept.
    if (!FValidTextType.testFlag(ceftSymbol))
        FValidSymbols.clear();
    if (!FAutoSetFormat)
        return;
    // The settings are gathered here first, so the members change together and the text is
    // filtered once, not after each setting.
    struct Format
    {
        int maxLength = 0;
        bool isMoney = false;
        int percision = 0;
        QString validSymbols;
        TJRBValidTextType validTextType = ceftAll;
        TJRBUseBig5Type useBig5Type = cubAllow;
        TAlignment alignment = taLeftJustify;
    } target;
    IJRBKernel *kernel = JRBKernel();
    // Field details are not asked of a kernel that is still loading; the defaults above apply with
    // the table symbols.
    if (!kernel || kernel->IsKernelLoading()) {
        target.validSymbols = TableSymbols();
    } else {
        const int type = kernel->GetFieldType(FJRBDataField);
        target.maxLength = kernel->GetFieldMaxLength(FJRBDataField);
        target.alignment = kernel->GetFieldAlignment(FJRBDataField);
        if (isNumericField(type)) {
            target.validSymbols = QStringLiteral("-");
            target.validTextType = ceftNumber | ceftSymbol;
            target.useBig5Type = cubNo;
        } else if (type == ftFloat || type == ftCurrency) {
            target.isMoney = true;
            target.percision = kernel->GetFieldPercision(FJRBDataField);
            target.validSymbols = QStringLiteral("-.");
            target.validTextType = ceftNumber | ceftSymbol;
            target.useBig5Type = cubNo;
        } else {
            target.validSymbols = DefaultValidSymbols();
        }
    }
    // Alignment is not compared, only carried along; ApplyAutoAlignment handles a change of
    // alignment alone.
    if (FMaxLength != target.maxLength || FIsMoney != target.isMoney || FPercision != target.percision ||
        FValidSymbols != target.validSymbols || FValidTextType != target.validTextType ||
        FUseBig5Type != target.useBig5Type) {
        FMaxLength = target.maxLength;
        FIsMoney = target.isMoney;
        FPercision = target.percision;
        FValidSymbols = target.validSymbols;
        FValidTextType = target.validTextType;
        FUseBig5Type = target.useBig5Type;
        FAlignment = target.alignment;
        RefilterText();
    }
    RepaintUnfocused();
}

void TJRBEdit::ApplyAutoAlignment()
{
    IJRBKernel *kernel = JRBKernel();
    // Without a kernel the alignment set by code stays.
    if (!FAutoSetFormat || !kernel)
        return;
    const TAlignment alignment = kernel->GetFieldAlignment(FJRBDataField);
    if (alignment != FAlignment) {
        FAlignment = alignment;
        RepaintUnfocused();
    }
}

void TJRBEdit::RepaintUnfocused()
{
    // A focused edit is painted by QLineEdit, which uses neither FAlignment nor DisplayText, so a
    // repaint can wait until the focus leaves.
    if (!FFocused)
        update();
}

// --- validation --------------------------------------------------------------------------------

bool TJRBEdit::FieldTypeMismatch() const
{
    IJRBKernel *kernel = JRBKernel();
    if (!kernel)
        return false;
    // Types not named below, such as text fields, have no mismatch.
    const int type = kernel->GetFieldType(FJRBDataField);
    if (isNumericField(type))
        return !IsIntegerText(text());
    if (type == ftFloat)
        return !IsFloatText(text(), FLocale);
    if (type == ftCurrency)
        return !ReadCurrency(text(), FLocale).has_value();
    return false;
}

bool TJRBEdit::HasError()
{
    QString errorMsg;
    bool hasError = false;
    IJRBKernel *kernel = JRBKernel();
    // Without a kernel OnCheckData alone decides, and its message is not kept.
    if (!kernel) {
        if (OnCheckData)
            OnCheckData(this, FJRBDataField, QString(), text(), errorMsg, hasError);
        return hasError;
    }
    const QString value = text();
    // The checks run from here in a fixed order and the first failure sets the message: empty,
    // type and pattern, mask, then OnCheckData. Spaces count as empty only for this first test; an
    // empty value skips the type and pattern test but still meets a mask.
    if (FCheckEmpty && (value.isEmpty() || IsSpacesOnly(value))) {
        hasError = true;
        errorMsg = BuildInputErrorText(kernel->GetFieldLabel(FJRBDataField), true, false);
    } else if (!value.isEmpty() && (FieldTypeMismatch() || !kernel->IsRegExMatch(FJRBDataField, value))) {
        hasError = true;
        errorMsg = BuildInputErrorText(kernel->GetFieldLabel(FJRBDataField), false, true);
    } else if (!FCheckMask.isEmpty() && CheckMaskMismatch(FCheckMask, value, FValidSymbols)) {
        hasError = true;
        errorMsg = BuildInputErrorText(kernel->GetFieldLabel(FJRBDataField), false, true);
    } else if (OnCheckData) {
        OnCheckData(this, FJRBDataField, kernel->GetFieldText(FJRBDataField), value, errorMsg, hasError);
    }
    // The validator is asked only about a value that passed everything before it.
    if (!hasError && kernel->HasValidator() && !kernel->ValidateField(FJRBDataField, value, errorMsg))
        hasError = true;
    // Stored on success too, so LastErrorMessage, which focusOutEvent reads, belongs to the latest
    // check.
    kernel->SetLastErrorMessage(errorMsg);
    return hasError;
}

// --- data exchange -----------------------------------------------------------------------------

IJRBKernel *TJRBEdit::JRBKernel() const
{
    return FKernelLink.Kernel();
}

void TJRBEdit::AttachKernel(IJRBKernel *kernel)
{
    if (FKernelLink.Attach(kernel))
        ResetControlData();
}

void TJRBEdit::ResetControlData()
{
    if (FLoading || FDestroying)
        return;
    // Runs through Change like other text, so a loaded value is filtered as well.
    setText(FKernelLink.ResetValue(this, FJRBDataField, FollowCaption(), OnResetData));
}

void TJRBEdit::RewriteControlData()
{
    if (FAllowUpdate)
        FKernelLink.Rewrite(this, FJRBDataField, text(), OnRewriteData);
}

void TJRBEdit::AddQueryValue()
{
    IJRBKernel *kernel = JRBKernel();
    if (!kernel)
        return;
    QString value = text();
    bool isQueryKey = true;
    // A handler replaces the numeric rule below and may change the value or drop the condition
    // through isQueryKey.
    if (OnQueryData) {
        OnQueryData(this, value, isQueryKey);
    } else {
        const int type = kernel->GetFieldType(FJRBDataField);
        const bool numeric = isNumericField(type) || type == ftWord || type == ftFloat || type == ftCurrency;
        // A numeric field holding "0" is offered with an empty value; AddQueryFilter is still
        // called.
        if (numeric && plat::strToInt64Def(value, 0) == 0)
            value.clear();
    }
    if (isQueryKey)
        kernel->AddQueryFilter(FJRBDataField, value);
}

int TJRBEdit::KernelNotify(int code)
{
    // While the form is not showing, codes are ignored and knHasError answers 0, that is, no
    // error.
    if (!IsFormShowing(this))
        return 0;
    switch (code) {
    case knResetData:
        ResetControlData();
        break;
    case knRewriteData:
        RewriteControlData();
        break;
    case knClearData:
        clear();
        break;
    case knAddQuery:
        AddQueryValue();
        break;
    case knHasError:
        return HasError() ? 1 : 0;
    default:
        break;
    }
    return 0;
}

// --- focus, painting, geometry ------------------------------------------------------------------

void TJRBEdit::focusInEvent(QFocusEvent *event)
{
    // Coming back from a menu or another window is no new entry; focusOutEvent ignores the same
    // two reasons, so OnEnter and OnExit stay paired.
    const bool entering =
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    if (entering) {
        // The input method is switched here on old systems only; nothing to do on this one.
        FFocused = true;
        if (FAlignment != taLeftJustify)
            update();
    }
    QLineEdit::focusInEvent(event);
    if (entering && OnEnter)
        OnEnter(this);
}

void TJRBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return; // a menu or another window took the focus for a while: the edit is not left
    // OnExit and the warning below run outside code that may delete the edit; the guarded pointer
    // is tested after each.
    QPointer<TJRBEdit> self(this);
    if (OnExit)
        OnExit(this);
    if (!self)
        return;
    // Puts the formatted amount into the text itself, before HasError reads it.
    if (FIsMoney)
        setText(FormatMoneyText(text(), FPercision, FLocale));
    IJRBKernel *kernel = JRBKernel();
    QWidget *now = QApplication::focusWidget();
    // Checks only when the focus stays inside the kernel's widget. A button of a kind other than
    // cbkAppend and cbkUpdate lets the user leave with a wrong value.
    if (kernel && now && kernel->KernelWidget()->isAncestorOf(now) && FCheckAlways) {
        const auto *button = qobject_cast<TJRBBitBtn *>(now);
        const bool toOtherAction = button && button->Kind() != cbkAppend && button->Kind() != cbkUpdate;
        if (!toOtherAction && HasError())
            kernel->Warning(this, kernel->LastErrorMessage());
    }
    if (!self)
        return;
    // Cleared last: until here RepaintUnfocused holds back, and the update below then shows the
    // final text.
    FFocused = false;
    if (FAlignment != taLeftJustify)
        update();
}

void TJRBEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus() || FAlignment == taLeftJustify) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style draws only the panel; the text follows by hand, because it can differ from text().
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QString shown = DisplayText();
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(shown);
    const int leftMargin = contents.left() + 2;
    int x = leftMargin;
    // With a width of 100, a text width of 40 and a left margin of 5, x is 100-40-5-1 = 54 and the
    // text ends at 94.
    if (FAlignment == taRightJustify)
        x = width() - textWidth - leftMargin - 1;
    else if (FAlignment == taCenter)
        x = (width() - textWidth) / 2;
    // Centres the line and puts an odd spare pixel above it. Contents from 2 with height 20, font
    // height 15 and ascent 12 give 2 + 6/2 + 12 = 17.
    const int baseline = contents.top() + (contents.height() - fm.height() + 1) / 2 + fm.ascent();
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // A text wider than the edit gets a negative x when right-aligned or centred; clipping keeps
    // it off the frame.
    p.setClipRect(contents);
    p.drawText(x, baseline, shown);
}

void TJRBEdit::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    // Called after the base class, since the caption reads isHidden() of this edit.
    FollowStateChanged();
}

void TJRBEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    FollowBoundsChanged();
}

void TJRBEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    FollowBoundsChanged();
}

void TJRBEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A new parent can mean another kernel or none, so the kernel is looked up again.
    if (event->type() == QEvent::EnabledChange)
        FollowStateChanged();
    else if (event->type() == QEvent::ParentChange)
        AttachKernel(FindKernel(this));
}
