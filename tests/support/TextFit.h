#pragma once

#include "Presenter.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Where a control shows a text: the rectangle it lays the text out in and the rectangle the
// text takes, both in the control's coordinates, and the font it draws with.
struct TextPlacement
{
    QString text;
    QFont font;
    QRect area;
    QRect drawn;
};

// A text laid out as QPainter::drawText lays it out: in area, with the font and the flags.
TextPlacement PlaceText(const QString &text, const QFont &font, const QRect &area, int flags);

// How one kind of control that draws its own text places it; nothing for other controls.
using TextPlacer = std::function<std::optional<TextPlacement>(const QWidget *)>;

// Every text of the window that a user would not see whole, one line each naming the control:
// the window's title, and the texts of its labels, buttons, check boxes, radio buttons, group
// boxes and line edits (placers are asked first), measured with each control's own font. A
// text fits when it lies inside its control's text area, inside every parent up to the window,
// and under no other shown control. Scrolling views (lists, multi-line edits) are left out:
// their texts are reached by scrolling; so are hidden controls and controls placed wholly
// outside the window. When a font that the forms
// name is missing, or a form font shows as another font than the substitution table gives,
// that is a misfit too: a measure with other fonts would prove nothing.
QStringList TextMisfits(const QWidget *window, const std::vector<TextPlacer> &placers = {});

// The families that scripts/setup installs and that fc-list does not list.
QStringList MissingShippedFonts();

// Draws the box as the program's presenter shows it, fails the running test when its texts do
// not fit, and saves its picture in the build folder (box-pictures/, named after the test).
void CheckMessageBox(const plat::MessageBoxRequest &request);
