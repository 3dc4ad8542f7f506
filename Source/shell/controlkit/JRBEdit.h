#pragma once

#include "JRBCaption.h"
#include "JRBInput.h"
#include "JRBKernelIntf.h"

#include <QLineEdit>
#include <QLocale>
#include <QPointer>

// The kit's single-line edit. On every change of its text it drops the characters its
// settings do not allow and converts width and letter case, keeping the caret where the user
// typed. Inside a data-control kernel it also shows and writes back one field, takes its
// format from it, validates its value and offers it as a query condition; without a kernel
// those paths are idle (the program's dialogs use it so, with AutoSetFormat off).
class TJRBEdit : public QLineEdit, public IJRBDataControl, public TJRBFollowTarget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBEdit)

public:
    explicit TJRBEdit(QWidget *parent = nullptr);
    ~TJRBEdit() override;

    bool AllowUpdate() const { return FAllowUpdate; }
    void SetAllowUpdate(bool on) { FAllowUpdate = on; }
    bool AutoSetFormat() const { return FAutoSetFormat; }
    void SetAutoSetFormat(bool on);
    // The alignment of the text while the edit is not focused.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    const QString &CheckMask() const { return FCheckMask; }
    void SetCheckMask(const QString &mask);
    bool CheckAlways() const { return FCheckAlways; }
    void SetCheckAlways(bool on) { FCheckAlways = on; }
    QString JRBDataField() const override { return FJRBDataField; }
    void SetJRBDataField(const QString &fieldName);
    bool CheckEmpty() const { return FCheckEmpty; }
    void SetCheckEmpty(bool on) { FCheckEmpty = on; }
    bool ImeChinese() const { return FImeChinese; }
    void SetImeChinese(bool on) { FImeChinese = on; }
    // The input method off (the platform's "IME disabled").
    void SetImeDisabled(bool disabled);
    bool IsMoney() const { return FIsMoney; }
    void SetIsMoney(bool on);
    int Percision() const { return FPercision; }
    void SetPercision(int decimals);
    TJRBUseBig5Type UseBig5Type() const { return FUseBig5Type; }
    void SetUseBig5Type(TJRBUseBig5Type type);
    TJRBValidTextType ValidTextType() const { return FValidTextType; }
    void SetValidTextType(TJRBValidTextType types);
    const QString &ValidSymbols() const { return FValidSymbols; }
    void SetValidSymbols(const QString &symbols);
    // Limits what the user types or pastes (0: no limit); text set by code is not cut.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int length) { FMaxLength = qMax(0, length); }
    QChar PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(QChar c);
    // The number format of money amounts and numeric checks (the system's by default).
    const QLocale &NumberLocale() const { return FLocale; }
    void SetNumberLocale(const QLocale &locale);

    TJRBSetData OnResetData;
    TJRBSetData OnRewriteData;
    TCheckData OnCheckData;
    TQueryDataEvent OnQueryData;
    TNotifyEvent OnChange; // after every change of the text, before it is filtered
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    bool HasError();
    void SetBounds(int left, int top, int width, int height);
    void SetFocus();
    // The text as painted while the edit is not focused.
    QString DisplayText() const;

    // Form loading: between the two the edit loads no data; EndLoading applies the format.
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
    virtual void Loaded();
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Snapshot
    {
        QString text;
        int selectionStart = 0;
        int selectionLength = 0;
    };

    void Change();
    bool ApplyTypedLimit();
    void RefilterText();
    void ApplyAutoFormat();
    void ApplyAutoAlignment();
    bool FieldTypeMismatch() const;
    void AddQueryValue();
    void RepaintUnfocused();

    bool FAllowUpdate = true;
    bool FAutoSetFormat = true;
    TAlignment FAlignment = taLeftJustify;
    QString FCheckMask;
    bool FCheckAlways = false;
    QString FJRBDataField;
    bool FCheckEmpty = false;
    bool FImeChinese = false;
    bool FIsMoney = false;
    int FPercision = 0;
    TJRBUseBig5Type FUseBig5Type = cubAllow;
    TJRBValidTextType FValidTextType = ceftAll;
    QString FValidSymbols = DefaultValidSymbols();
    int FMaxLength = 0;
    QChar FPasswordChar;
    QLocale FLocale;

    TJRBKernelLink FKernelLink{this};
    bool FFocused = false;
    bool FLoading = false;
    bool FDestroying = false;
    bool FUserEdit = false;
    Snapshot FSnapshot;
};
