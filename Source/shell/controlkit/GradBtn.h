#pragma once

#include "DialogBase.h"
#include "JRBKernelIntf.h"
#include "KitColors.h"

#include <QImage>
#include <QWidget>

enum TGradientStyle
{
    gsHorizontal,
    gsVertical,
    gsElliptic,
    gsRectangle,
    gsVertCenter,
    gsHorizCenter
};
enum TTextStyle
{
    tsNormal,
    tsRaised,
    tsInset
};
enum TShadeType
{
    stLight,
    stHeavy
};
enum TJustification
{
    jLeft,
    jCenter,
    jRight
};
// The stock pictures of the platform's bitmap-button kinds.
enum TBitBtnKind
{
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
enum class TPreset
{
    None,
    GoldCoast,
    LimeBox,
    Aluminum,
    SunRise,
    BrassedOff
};

// A colour and font scheme for the gradient button.
struct TGradBtnScheme
{
    TColor DisabledColor, BeginColor, EndColor;
    const char *FontName;
    int FontSize;
    bool Bold;
    TColor FontColor;
    TGradientStyle GradientStyle;
    TShadeType TextShadeType;
    TTextStyle TextStyle;
    TColor TxtHiliteClr, TxtShadowClr, BtnHiliteClr, BtnShadowClr;
    bool SwapColorsOff; // the scheme switches SwapColors off
};

// The push button of the program's dialogs: a gradient face in one of six styles, a 3-D frame,
// an optional picture and a caption drawn plain, raised or inset. A press shows the face with
// the two gradient colours swapped and the caption moved by a pixel; a click can give the
// parent dialog its modal result. Colours are Windows colour values.
class TGradBtn : public QWidget, public plat::MnemonicTarget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGradBtn)

public:
    explicit TGradBtn(QWidget *parent = nullptr);
    ~TGradBtn() override;

    TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(TColor c) { SetColor(FDisabledColor, c); }
    TColor BtnHiliteClr() const { return FBtnHiliteClr; }
    void SetBtnHiliteClr(TColor c) { SetColor(FBtnHiliteClr, c); }
    TColor BtnShadowClr() const { return FBtnShadowClr; }
    void SetBtnShadowClr(TColor c) { SetColor(FBtnShadowClr, c); }
    int BtnFrameSize() const { return FBtnFrameSize; }
    // Taken only when at most width div 2 − 5 and height div 2 − 5.
    void SetBtnFrameSize(int size);
    TColor TxtHiliteClr() const { return FTxtHiliteClr; }
    void SetTxtHiliteClr(TColor c) { SetColor(FTxtHiliteClr, c); }
    TColor TxtShadowClr() const { return FTxtShadowClr; }
    void SetTxtShadowClr(TColor c) { SetColor(FTxtShadowClr, c); }
    TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(TColor c) { SetColor(FBeginColor, c); }
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor c) { SetColor(FEndColor, c); }
    bool SwapColors() const { return FSwapColors; }
    void SetSwapColors(bool on) { FSwapColors = on; }
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool on) { FShowFocus = on; }
    TGradientStyle GradientStyle() const { return FGradientStyle; }
    void SetGradientStyle(TGradientStyle style);
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle style);
    TShadeType TextShadeType() const { return FTextShadeType; }
    void SetTextShadeType(TShadeType type);
    TJustification Justification() const { return FJustification; }
    void SetJustification(TJustification justification);
    // Stored only: a scheme is applied when the form is designed (see ApplyScheme).
    TPreset Presets() const { return FPresets; }
    void SetPresets(TPreset preset) { FPresets = preset; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind kind);
    // The picture left of the caption (made transparent at its bottom-left colour and cut to
    // a width equal to its height).
    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &picture);
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    // The caption without its accelerator marks.
    QString Caption2() const { return plat::stripMnemonics(FCaption); }
    void SetFontColor(TColor color);

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // The click: the face comes up, pending events are processed, the modal result goes to
    // the parent dialog, then OnClick runs. The user's clicks go through plat::runHandler, so
    // a second click while one runs is ignored.
    void Click();
    bool IsPressed() const { return FPressed; }

    // The face as painted now, and where the main caption layer starts on it.
    QImage RenderFace() const;
    QPoint CaptionOrigin() const;

    static TGradBtnScheme Scheme(TPreset preset);
    void ApplyScheme(const TGradBtnScheme &scheme);
    // The resource path of a kind's stock picture pair, empty for custom.
    static QString KindPictureResource(TBitBtnKind kind);

    bool dialogChar(QChar c) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetColor(TColor &field, TColor value);
    void UserClick();
    void SetMouseInside(bool inside);
    void PaintGradient(QPainter &p, const QColor &from, const QColor &to) const;
    void PaintCaption(QPainter &p, int d) const;

    TColor FDisabledColor = clGrayText;
    TColor FBtnHiliteClr = 8454143;
    TColor FBtnShadowClr = 255;
    int FBtnFrameSize = 1;
    TColor FTxtHiliteClr = clBtnHighlight;
    TColor FTxtShadowClr = clBtnShadow;
    TColor FBeginColor = 4227327;
    TColor FEndColor = 8454143;
    bool FSwapColors = true;
    bool FShowFocus = true;
    TGradientStyle FGradientStyle = gsElliptic;
    TTextStyle FTextStyle = tsInset;
    TShadeType FTextShadeType = stLight;
    TJustification FJustification = jCenter;
    TPreset FPresets = TPreset::None;
    int FModalResult = 0;
    TBitBtnKind FKind = bkCustom;
    QImage FPicture;
    QString FCaption;
    TColor FFontColor = clBlack;

    bool FPressed = false;  // the face is down (the platform's "up" flag inverted)
    bool FLeftHeld = false; // the left button went down on the button and is still held
    bool FClickInProgress = false;
    bool FMouseInside = false;
};

// The component that steps a gradient colour: start + k·delta/n, truncated toward zero.
int GradientStep(int start, int delta, int k, int n);
