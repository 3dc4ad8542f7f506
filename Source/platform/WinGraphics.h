#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Colour values and frame drawing as the original platform knew them. A colour value there
// is blue × 65536 + green × 256 + red, or a system colour (0xFF000000 | index) resolved
// against the current palette; toQColor is the one place where such values are converted.
namespace plat {

using WinColor = quint32;

// Indexes of the system colours.
enum SysColorIndex : int
{
    SysScrollBar = 0,
    SysBackground = 1,
    SysActiveCaption = 2,
    SysInactiveCaption = 3,
    SysMenu = 4,
    SysWindow = 5,
    SysWindowFrame = 6,
    SysMenuText = 7,
    SysWindowText = 8,
    SysCaptionText = 9,
    SysActiveBorder = 10,
    SysInactiveBorder = 11,
    SysAppWorkspace = 12,
    SysHighlight = 13,
    SysHighlightText = 14,
    SysBtnFace = 15,
    SysBtnShadow = 16,
    SysGrayText = 17,
    SysBtnText = 18,
    SysInactiveCaptionText = 19,
    SysBtnHighlight = 20,
    Sys3DDkShadow = 21,
    Sys3DLight = 22,
    SysInfoText = 23,
    SysInfoBk = 24,
};

constexpr WinColor kSystemColorFlag = 0xFF000000u;

constexpr WinColor winSystemColor(int index)
{
    return kSystemColorFlag | WinColor(index);
}
constexpr WinColor winRgb(int red, int green, int blue)
{
    return WinColor(red & 0xFF) | WinColor(green & 0xFF) << 8 | WinColor(blue & 0xFF) << 16;
}
constexpr bool isWinSystemColor(WinColor color)
{
    return (color & kSystemColorFlag) == kSystemColorFlag;
}

// The colour a Windows colour value stands for; system colours come from the application's
// palette (an unknown index gives the window colour).
QColor toQColor(WinColor color);
// The Windows value of an opaque colour.
WinColor toWinColor(const QColor &color);

// The platform's 3-D frame: width rings around rect, each with topLeft on the left and top
// edges and bottomRight on the right and bottom edges (which own the corners they share);
// rect narrows by one pixel per ring.
void frame3D(QPainter &painter, QRect &rect, const QColor &topLeft, const QColor &bottomRight, int width);

// A one-pixel outline on the edges of rect (QPainter::drawRect would be one pixel larger).
void frameRect(QPainter &painter, const QRect &rect, const QColor &color);

} // namespace plat
