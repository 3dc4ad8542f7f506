#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

class QWidget;
class TGradBtn;

// Small helpers of the program's dialogs.

// A form font as the forms give it: a face name and a height in pixels (the forms' negative
// font heights).
QFont FormFont(const QString &family, int pixelHeight, bool bold = false);

// The lines of a text broken at CR LF, a lone CR and a lone LF, as a multi-line edit shows
// them; a final line break ends the last line and starts none.
QStringList MemoLines(const QString &text);

// Centres the window on the screen it is on (the primary screen when it has none yet).
void CenterOnScreen(QWidget *window);
// The lines of a text broken at CR LF, a lone CR and a lone LF, as a multi-line edit shows
// them; a final line break ends the last line and starts none.
QStringList MemoLines(const QString &text);

// Centres the window on another window; on the screen when there is none.
void CenterOnWindow(QWidget *window, const QWidget *other);

// The pictures on the bitmap buttons of the dialogs: the kit's stock pictures where one fits,
// small drawn ones otherwise.
enum class TDialogGlyph
{
    Ok,
    Cancel,
    Close,
    Print,
    Save,
    Eye,
};

QIcon DialogGlyph(TDialogGlyph glyph);

// The gradient buttons of the confirmation box and the version window light up while the
// mouse is over them and take their designed colours back when it leaves; the close button has
// green designed colours, the others blue ones.
enum class THoverScheme
{
    CloseButton,
    OtherButton,
};
void ApplyHoverColours(TGradBtn *button, THoverScheme scheme, bool mouseInside);
// Applies the designed colours and keeps the button's hover colours from now on.
void WireHoverColours(TGradBtn *button, THoverScheme scheme);
