/*
 * Declares a label that plays three parts at once: a QLabel for drawing, a data control the kernel
 * sends its codes to, and a target a caption can follow. QLabel itself holds the text and the word
 * wrap, while the fields here hold what it lacks: the field name, the auto-size switch and the
 * kernel link.
 */
#pragma once

#include "JRBCaption.h"
#include "JRBKernelIntf.h"

#include <QLabel>
#include <QPointer>

// The kit's label: a text that can show one field of a data-control kernel, and that a
// TJRBCaption can follow.
class TJRBLabel : public QLabel, public IJRBDataControl, public TJRBFollowTarget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBLabel)

public:
    explicit TJRBLabel(QWidget *parent = nullptr);
    ~TJRBLabel() override;

    QString Caption() const { return text(); }
    // Sets the text (and sizes the label to it with AutoSize).
    void SetCaption(const QString &caption);
    bool AllowUpdate() const { return FAllowUpdate; }
    // Gates writing to the kernel alone; the label still loads its field when this is off.
    void SetAllowUpdate(bool on) { FAllowUpdate = on; }
    QString JRBDataField() const override { return FJRBDataField; }
    void SetJRBDataField(const QString &fieldName);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout layout);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    void SetWordWrap(bool on);
    void SetTransparent(bool on);
    void SetColor(TColor color);
    void SetFontColor(TColor color);

    // Both are handed to FKernelLink, which lets them change the value on its way in or out.
    TJRBSetData OnResetData;
    TJRBSetData OnRewriteData;

    void SetBounds(int left, int top, int width, int height);
    // Pair with EndLoading: in between, setters store their values but the label is neither
    // resized nor filled from the kernel.
    void BeginLoading() { FLoading = true; }
    void EndLoading();

    void AttachKernel(IJRBKernel *kernel) override;
    IJRBKernel *JRBKernel() const override;
    int KernelNotify(int code) override;
    virtual void ResetControlData();
    virtual void RewriteControlData();

    QWidget *FollowWidget() override { return this; }
    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ApplyAlignment();
    void AdjustBounds();

    bool FAllowUpdate = true;
    QString FJRBDataField;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlCenter;
    bool FAutoSize = true;
    // Initialised after the QLabel base, so the parent is already set when the link searches the
    // ancestors.
    TJRBKernelLink FKernelLink{this};
    bool FLoading = false;
    bool FDestroying = false;
};
