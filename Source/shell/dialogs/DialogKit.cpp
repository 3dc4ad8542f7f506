/*
 * Gives dialogs their shared looks and text handling: button pictures, pixel-sized fonts, window
 * placement, line splitting and hover colours. DialogGlyph picks between StockPicture, which cuts
 * an icon out of a stored picture pair, and Drawn, which runs one of the drawing functions on a
 * small canvas. WireHoverColours sets the resting colours and then lets the button's mouse
 * handlers call ApplyHoverColours. The helpers keep no changing state of their own.
 */
#include "DialogKit.h"

#include "GradBtn.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace {

// The normal half of a stock picture pair, its bottom-left colour made transparent.
QIcon StockPicture(TBitBtnKind kind)
{
    const QImage pair(TGradBtn::KindPictureResource(kind));
    // A picture that cannot be loaded gives an empty icon, so the button shows its caption alone.
    if (pair.isNull())
        return {};
    // The left half is the normal state: a pair 36 by 18 gives an 18 by 18 picture. ARGB32
    // provides the alpha channel the transparent pixels need.
    QImage normal = pair.copy(0, 0, pair.width() / 2, pair.height()).convertToFormat(QImage::Format_ARGB32);
    // Copied before the loop, because the corner pixel is itself cleared on the way. Pixels of
    // this exact colour inside the picture turn transparent too.
    const QRgb key = normal.pixel(0, normal.height() - 1);
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            if (normal.pixel(x, y) == key)
                normal.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    return QIcon(QPixmap::fromImage(normal));
}

// Runs a drawing function on a 20 by 20 canvas, so the coordinates in the Draw functions lie
// between 0 and 20.
template <typename Draw> QIcon Drawn(Draw draw)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

void DrawPrinter(QPainter &p)
{
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(Qt::white);
    // Coordinates ending in .5 centre the one-wide pen on a pixel, which keeps straight edges
    // sharp under antialiasing.
    p.drawRect(QRectF(5.5, 1.5, 9, 6)); // paper going in
    p.setBrush(QColor(160, 160, 160));
    p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    // Drawn after the body so that the sheet overlaps its lower edge.
    p.drawRect(QRectF(5.5, 12.5, 9, 6)); // paper coming out
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.drawLine(QPointF(7, 15), QPointF(13, 15));
    p.drawLine(QPointF(7, 17), QPointF(12, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 0));
    p.drawEllipse(QPointF(15.5, 10), 1, 1);
}

void DrawDisk(QPainter &p)
{
    p.setPen(QPen(QColor(0, 0, 96), 1));
    p.setBrush(QColor(40, 80, 200));
    QPainterPath body;
    body.moveTo(2.5, 2.5);
    body.lineTo(15.5, 2.5);
    // The slanted step from (15.5, 2.5) to (17.5, 4.5) cuts the corner of the disk.
    body.lineTo(17.5, 4.5);
    body.lineTo(17.5, 17.5);
    body.lineTo(2.5, 17.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(5.5, 11.5, 9, 6));
}

void DrawEye(QPainter &p)
{
    p.setPen(QPen(QColor(32, 32, 32), 1.2));
    p.setBrush(Qt::white);
    QPainterPath lid;
    lid.moveTo(1, 10);
    // A quadratic curve reaches halfway to its control point: from y 10 towards 1 it peaks at 5.5,
    // and the lower lid at 14.5, so the iris, from 6.5 to 13.5, fits between them.
    lid.quadTo(10, 1, 19, 10);
    lid.quadTo(10, 19, 1, 10);
    p.drawPath(lid);
    p.setBrush(QColor(0, 96, 192));
    p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(10, 10), 1.5, 1.5);
}

} // namespace

// Walks the text once, with start marking the first character of the current line. "a\r\nb\n"
// gives "a" and "b"; "a\n\nb" gives "a", an empty line and "b".
QStringList MemoLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text left after the last break forms a final line; an empty text gives no lines at all.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QFont FormFont(const QString &family, int pixelHeight, bool bold)
{
    QFont font(family);
    // A pixel size does not scale with the screen's DPI as a point size would, which matches the
    // fixed pixel geometry of the forms. Qt requires it to be above 0.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void CenterOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out task bars and may not start at 0: on a second screen at x 1920
    // and 1920 wide, a window 424 wide goes to 1920 + 748 = 2668.
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

void CenterOnWindow(QWidget *window, const QWidget *other)
{
    // A hidden window may have an outdated position, so it counts as none.
    if (!other || !other->isVisible()) {
        CenterOnScreen(window);
        return;
    }
    const QRect around = other->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(around.x() + (around.width() - size.width()) / 2,
                 around.y() + (around.height() - size.height()) / 2);
}

void ApplyHoverColours(TGradBtn *button, THoverScheme scheme, bool mouseInside)
{
    struct Colours
    {
        TColor highlight, shadow, from, to;
    };
    static const Colours inside{plat::winRgb(255, 255, 0), plat::winRgb(128, 0, 64),
                                plat::winRgb(255, 128, 64), plat::winRgb(255, 255, 128)};
    static const Colours closeButton{plat::winRgb(128, 255, 128), plat::winRgb(0, 128, 0),
                                     plat::winRgb(0, 196, 0), plat::winRgb(176, 249, 179)};
    static const Colours otherButton{plat::winRgb(0, 255, 255), plat::winRgb(0, 0, 160),
                                     plat::winRgb(0, 128, 255), plat::winRgb(202, 255, 255)};
    // The hover colours are the same for both schemes; the scheme matters only while the mouse is
    // outside.
    const Colours &c = mouseInside ? inside : scheme == THoverScheme::CloseButton ? closeButton : otherButton;
    button->SetBtnHiliteClr(c.highlight);
    button->SetBtnShadowClr(c.shadow);
    button->SetBtnFrameSize(2);
    button->SetBeginColor(c.from);
    button->SetEndColor(c.to);
}

void WireHoverColours(TGradBtn *button, THoverScheme scheme)
{
    ApplyHoverColours(button, scheme, false);
    // The handlers are stored in the button they capture, so the plain pointer does not outlive
    // it. Assigning them replaces handlers set earlier.
    button->OnMouseEnter = [button, scheme](QObject *) { ApplyHoverColours(button, scheme, true); };
    button->OnMouseLeave = [button, scheme](QObject *) { ApplyHoverColours(button, scheme, false); };
}

QIcon DialogGlyph(TDialogGlyph glyph)
{
    switch (glyph) {
    case TDialogGlyph::Ok:
        return StockPicture(bkOK);
    case TDialogGlyph::Cancel:
        return StockPicture(bkCancel);
    case TDialogGlyph::Close:
        return StockPicture(bkClose);
    case TDialogGlyph::Print:
        return Drawn(DrawPrinter);
    case TDialogGlyph::Save:
        return Drawn(DrawDisk);
    case TDialogGlyph::Eye:
        return Drawn(DrawEye);
    }
    // Reached only by a value outside the enumeration, which gets an empty icon.
    return {};
}
