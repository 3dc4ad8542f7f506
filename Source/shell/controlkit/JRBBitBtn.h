#pragma once

#include "JRBKernelIntf.h"

#include <QPointer>
#include <QPushButton>

class TJRBBitBtn;

enum TJRBBitBtnKind
{
    cbkAppend,
    cbkUpdate,
    cbkDelete,
    cbkClearShow,
    cbkQuery,
    cbkFirst,
    cbkPrior,
    cbkNext,
    cbkLast,
    cbkQuit,
    cbkHelp,
    cbkCustom,
};

using TJRBBitBtnBeforeClickEvent =
    std::function<void(TJRBBitBtn *sender, TJRBBitBtnKind kind, bool &canActive)>;
using TJRBBitBtnAfterClickEvent = std::function<void(TJRBBitBtn *sender, TJRBBitBtnKind kind)>;

// The kit's bitmap button. Its Kind binds it to an action of the data-control kernel around
// it (with that kind's caption and glyph); without a kernel, or of kind custom, a click runs
// the button's own OnClick and modal result. The button is disabled while its click runs.
class TJRBBitBtn : public QPushButton, public IJRBDataControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBBitBtn)

public:
    explicit TJRBBitBtn(QWidget *parent = nullptr);
    ~TJRBBitBtn() override;

    // The caption the shown text derives from (RefreshKindCaption).
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    TJRBBitBtnKind Kind() const { return FKind; }
    void SetKind(TJRBBitBtnKind kind);
    // The button's own enablement; it is enabled on screen only while this and the action
    // enablement (set by the kernel) are both on.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool ActionEnabled() const { return FActionEnabled; }
    void SetActionEnabled(bool enabled);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int count) { FNumGlyphs = count; }
    // The query highlight: two blue rectangles inside the edges.
    bool Active() const { return FActive; }
    void SetActive(bool active);

    TNotifyEvent OnClick;
    TJRBBitBtnBeforeClickEvent BeforeClick;
    TJRBBitBtnAfterClickEvent AfterClick;

    // The click: BeforeClick, the action, AfterClick; an error of the action reaches the
    // caller after the button has been enabled again.
    void Click();
    void RefreshKindCaption();

    static QString KindCaption(TJRBBitBtnKind kind);
    static QString KindHint(TJRBBitBtnKind kind);
    // The resource path of the kind's glyph pair (normal, disabled), empty for custom.
    static QString KindGlyphResource(TJRBBitBtnKind kind);

    void AttachKernel(IJRBKernel *kernel) override;
    IJRBKernel *JRBKernel() const override;
    int KernelNotify(int code) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void OwnClick();
    void RunKindAction();
    void UpdateScreenEnabled();
    void LoadGlyph();

    QString FCaption;
    TJRBBitBtnKind FKind = cbkCustom;
    bool FEnabled = true;
    bool FActionEnabled = true;
    int FModalResult = 0;
    int FNumGlyphs = 2;
    bool FActive = false;
    TJRBKernelLink FKernelLink{this};
};
