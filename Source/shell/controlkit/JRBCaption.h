#pragma once

#include "JRBKernelIntf.h"
#include "KitColors.h"

#include <QLabel>
#include <QPointer>

class TJRBCaption;

// What a caption can follow (the kit's edit and label): the control keeps a link back to the
// caption and tells it when it moves, resizes, shows, hides or changes its enablement.
class TJRBFollowTarget
{
public:
    virtual ~TJRBFollowTarget();
    TJRBCaption *FollowCaption() const;
    virtual QString JRBDataField() const = 0;
    virtual QWidget *FollowWidget() = 0;

protected:
    void FollowBoundsChanged();
    void FollowStateChanged();
    // Called by the control's destructor: the caption then follows nothing.
    void DetachFollowCaption();

private:
    friend class TJRBCaption;
    QPointer<TJRBCaption> FFollowCaption;
};

// The caption that follows a control, or none (for any control the kit's captions cannot
// follow).
TJRBCaption *FollowCaptionOf(QWidget *control);

enum TCaptionLayout
{
    clCaptionLeft,
    clCaptionTop
};
enum TBevelCut
{
    bvNone,
    bvLowered,
    bvRaised,
    bvSpace
};
enum TTextLayout
{
    tlTop,
    tlCenter,
    tlBottom
};

// A framed caption: the text, then an inner bevel, a coloured border and an outer bevel. It
// can follow a TJRBEdit or TJRBLabel: it then stands to the left of or above that control,
// takes its text from it (AutoSetCaption) and shows and enables itself with it.
class TJRBCaption : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBCaption)

public:
    explicit TJRBCaption(QWidget *parent = nullptr);
    ~TJRBCaption() override;

    TCaptionLayout CaptionLayout() const { return FCaptionLayout; }
    void SetCaptionLayout(TCaptionLayout layout);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut cut);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut cut);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor color);
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    bool AutoSetCaption() const { return FAutoSetCaption; }
    void SetAutoSetCaption(bool on);
    QWidget *FollowControl() const { return FFollowControl; }
    // Only a TJRBEdit or TJRBLabel: any other control is refused with an error box and the
    // current link stays as it was.
    void SetFollowControl(QWidget *control);
    int SpaceWidth() const { return FSpaceWidth; }
    void SetSpaceWidth(int width);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout layout);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool on);
    void SetColor(TColor color);
    void SetFontColor(TColor color);

    void SetBounds(int left, int top, int width, int height);
    void ResetCaptionPos();
    void RefreshCaptionText();
    QString AutoCaptionText() const;
    // Follow the followed control's own visibility and enablement.
    void RefreshVisible();
    void RefreshEnabled();

    // Form loading: no auto-size in between.
    void BeginLoading() { FLoading = true; }
    void EndLoading();

    // Where and how the text is drawn: inside the bevels and the border, with these flags.
    QRect TextRect() const;
    int TextFlags() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TJRBFollowTarget;
    int Inset() const;
    void AdjustBounds();
    void FollowedControlGone();

    TCaptionLayout FCaptionLayout = clCaptionLeft;
    TAlignment FAlignment = taRightJustify;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FBorderColor = clBlack;
    QString FCaption;
    bool FAutoSetCaption = true;
    QPointer<QWidget> FFollowControl;
    int FSpaceWidth = 6;
    bool FAutoSize = true;
    TTextLayout FLayout = tlCenter;
    bool FTransparent = true;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    TColor FColor = clBtnFace;
    bool FLoading = false;
};
