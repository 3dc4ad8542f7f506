/*
 * Converts between Windows-style colour values and QColor, and draws frames one pixel thick.
 * toQColor() looks system colours up in the application palette and unpacks other values byte by
 * byte. toWinColor() only ever passes on red, green and blue, so a system colour sent through both
 * functions comes back as the plain colour it had at that moment.
 */
#include "WinGraphics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace plat {
namespace {
QColor systemColor(int index)
{
    // Fetched on each call, so a changed palette takes effect at the next lookup.
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case SysScrollBar:
    case SysBtnFace:
        return palette.color(QPalette::Active, QPalette::Button);
    case SysActiveCaption:
    case SysHighlight:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case SysInactiveCaption:
    case SysAppWorkspace:
        return palette.color(QPalette::Active, QPalette::Mid);
    case SysWindow:
        return palette.color(QPalette::Active, QPalette::Base);
    case SysWindowFrame:
    case Sys3DDkShadow:
        return palette.color(QPalette::Active, QPalette::Shadow);
    case SysMenuText:
    case SysWindowText:
        return palette.color(QPalette::Active, QPalette::Text);
    case SysCaptionText:
    case SysHighlightText:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case SysBtnShadow:
        return palette.color(QPalette::Active, QPalette::Dark);
    case SysGrayText:
    case SysInactiveCaptionText:
        // Greyed text comes from the Disabled group, where Qt keeps the dimmed variant of the text
        // colour.
        return palette.color(QPalette::Disabled, QPalette::Text);
    case SysBtnText:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    case SysBtnHighlight:
        return palette.color(QPalette::Active, QPalette::Light);
    case Sys3DLight:
        return palette.color(QPalette::Active, QPalette::Midlight);
    case SysInfoText:
        return palette.color(QPalette::Active, QPalette::ToolTipText);
    case SysInfoBk:
        return palette.color(QPalette::Active, QPalette::ToolTipBase);
    default:
        return palette.color(QPalette::Active, QPalette::Window);
    }
}
} // namespace

QColor toQColor(WinColor color)
{
    if (isWinSystemColor(color))
        return systemColor(int(color & 0xFFu));
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0xFF8000 gives red 0,
    // green 128, blue 255.
    return QColor(int(color & 0xFFu), int((color >> 8) & 0xFFu), int((color >> 16) & 0xFFu));
}

WinColor toWinColor(const QColor &color)
{
    // The colour may be held in another model such as HSV, so it is converted before its parts are
    // read. Alpha is dropped.
    const QColor rgb = color.toRgb();
    return winRgb(rgb.red(), rgb.green(), rgb.blue());
}

// Draws width nested rings and shrinks the caller's rect by one pixel per side for each, leaving
// the area inside the frame. A 10 by 10 rect with width 2 ends as 6 by 6, moved in by 2. Drawing
// stops early once nothing is left inside.
void frame3D(QPainter &painter, QRect &rect, const QColor &topLeft, const QColor &bottomRight, int width)
{
    for (int ring = 0; ring < width && rect.width() > 0 && rect.height() > 0; ++ring) {
        const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
        // Left column and top row, short of the corners that belong to the other colour.
        if (b > t)
            painter.fillRect(QRect(QPoint(l, t), QPoint(l, b - 1)), topLeft);
        if (r > l)
            painter.fillRect(QRect(QPoint(l, t), QPoint(r - 1, t)), topLeft);
        // These two strips run the full length, so the top-right and bottom-left corners take the
        // bottomRight colour.
        painter.fillRect(QRect(QPoint(r, t), QPoint(r, b)), bottomRight);
        painter.fillRect(QRect(QPoint(l, b), QPoint(r, b)), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
}

void frameRect(QPainter &painter, const QRect &rect, const QColor &color)
{
    if (rect.isEmpty())
        return;
    // Four filled strips stay within rect; drawRect() with a one-pixel pen would reach one pixel
    // further right and down.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

} // namespace plat
