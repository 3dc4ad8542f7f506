#include "GradBtn.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
const char *const kKindPictures[] = {nullptr,   "GBOK",    "GBCANCEL", "GBHELP",   "GBYES", "GBNO",
                                     "GBCLOSE", "GBABORT", "GBRETRY",  "GBIGNORE", "GBALL"};

QImage transparentAtBottomLeft(const QImage &source)
{
    if (source.isNull())
        return {};
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    return image;
}

QImage cutToWidth(const QImage &image, int width)
{
    if (image.isNull() || width <= 0)
        return {};
    return image.copy(0, 0, std::min(width, image.width()), image.height());
}

QColor stepColour(const QColor &from, const QColor &to, int k, int n)
{
    return QColor(GradientStep(from.red(), to.red() - from.red(), k, n),
                  GradientStep(from.green(), to.green() - from.green(), k, n),
                  GradientStep(from.blue(), to.blue() - from.blue(), k, n));
}
} // namespace

int GradientStep(int start, int delta, int k, int n)
{
    if (n == 0)
        return start;
    return int(start + (qint64(k) * delta) / n); // C++ division truncates toward zero
}

TGradBtn::TGradBtn(QWidget *parent) : QWidget(parent)
{
    resize(75, 25);
    QFont f(QStringLiteral("新細明體"));
    f.setPointSize(12);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TGradBtn::~TGradBtn() = default;

void TGradBtn::SetColor(TColor &field, TColor value)
{
    if (field == value)
        return;
    field = value;
    update();
}

void TGradBtn::SetBtnFrameSize(int size)
{
    if (size == FBtnFrameSize || size > width() / 2 - 5 || size > height() / 2 - 5)
        return;
    FBtnFrameSize = size;
    update();
}

void TGradBtn::SetGradientStyle(TGradientStyle style)
{
    if (style == FGradientStyle)
        return;
    FGradientStyle = style;
    update();
}

void TGradBtn::SetTextStyle(TTextStyle style)
{
    if (style == FTextStyle)
        return;
    FTextStyle = style;
    update();
}

void TGradBtn::SetTextShadeType(TShadeType type)
{
    if (type == FTextShadeType)
        return;
    FTextShadeType = type;
    update();
}

void TGradBtn::SetJustification(TJustification justification)
{
    if (justification == FJustification)
        return;
    FJustification = justification;
    update();
}

QString TGradBtn::KindPictureResource(TBitBtnKind kind)
{
    if (kind <= bkCustom || kind > bkAll)
        return {};
    return QStringLiteral(":/controlkit/%1.png").arg(QLatin1String(kKindPictures[kind]));
}

void TGradBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    if (kind == bkCustom) {
        FPicture = QImage();
    } else {
        const QImage stock(KindPictureResource(kind));
        FPicture = cutToWidth(transparentAtBottomLeft(stock), stock.height() - 1);
    }
    update();
}

void TGradBtn::SetPicture(const QImage &picture)
{
    FPicture = cutToWidth(transparentAtBottomLeft(picture), picture.height());
    update();
}

void TGradBtn::SetCaption(const QString &caption)
{
    FCaption = caption;
    setAccessibleName(Caption2());
    update();
}

void TGradBtn::SetFontColor(TColor color)
{
    FFontColor = color;
    update();
}

TGradBtnScheme TGradBtn::Scheme(TPreset preset)
{
    switch (preset) {
    case TPreset::GoldCoast:
        return {48059,   65535,    32896,    "Arial", 10,       true,    48059, gsVertical,
                stHeavy, tsRaised, 12582911, 29041,   11796479, 6381921, false};
    case TPreset::LimeBox:
        return {32896,    0,        65280, "Courier",      8,           false, 32768, gsRectangle, stLight,
                tsRaised, 11337644, 16384, clBtnHighlight, clBtnShadow, false};
    case TPreset::Aluminum:
        return {8421504, 13553358, 6250335,        "Times New Roman", 10,       true, clBlack, gsVertical,
                stHeavy, tsInset,  clBtnHighlight, clBtnShadow,       16777215, 0,    false};
    case TPreset::SunRise:
        return {8421504,  65535,    255,   "MS Sans Serif", 8,           true, 64, gsHorizontal, stHeavy,
                tsRaised, 13625318, 22704, clBtnHighlight,  clBtnShadow, false};
    case TPreset::BrassedOff:
        return {32896,   13565951, 9618114,  "Verdana", 9,        false,   128, gsElliptic,
                stLight, tsNormal, 15728639, 9618114,   15728639, 9618114, true};
    case TPreset::None:
        break;
    }
    return {8421504,        8388608,     16776960,       "MS Sans Serif", 8,
            false,          clBlack,     gsVertCenter,   stLight,         tsRaised,
            clBtnHighlight, clBtnShadow, clBtnHighlight, clBtnShadow,     false};
}

void TGradBtn::ApplyScheme(const TGradBtnScheme &s)
{
    FDisabledColor = s.DisabledColor;
    FBeginColor = s.BeginColor;
    FEndColor = s.EndColor;
    QFont f(QString::fromLatin1(s.FontName));
    f.setPointSize(s.FontSize);
    f.setBold(s.Bold);
    setFont(f);
    FFontColor = s.FontColor;
    FGradientStyle = s.GradientStyle;
    FTextShadeType = s.TextShadeType;
    FTextStyle = s.TextStyle;
    FTxtHiliteClr = s.TxtHiliteClr;
    FTxtShadowClr = s.TxtShadowClr;
    FBtnHiliteClr = s.BtnHiliteClr;
    FBtnShadowClr = s.BtnShadowClr;
    if (s.SwapColorsOff)
        FSwapColors = false;
    update();
}

// --- face ------------------------------------------------------------------------------------

void TGradBtn::PaintGradient(QPainter &p, const QColor &from, const QColor &to) const
{
    const int w = width(), h = height();
    switch (FGradientStyle) {
    case gsHorizontal:
        for (int k = 0; k <= 255; ++k) {
            const int x0 = k * w / 256, x1 = (k + 1) * w / 256;
            p.fillRect(x0, 0, x1 - x0, h, stepColour(from, to, k, 255));
        }
        break;
    case gsVertical:
        for (int k = 0; k <= 255; ++k) {
            const int y0 = k * h / 256, y1 = (k + 1) * h / 256;
            p.fillRect(0, y0, w, y1 - y0, stepColour(from, to, k, 255));
        }
        break;
    case gsElliptic: {
        const int x0 = -(w / 3), x1 = w + w / 3, y0 = -(h / 3), y1 = h + h / 3;
        p.setPen(Qt::NoPen);
        for (int k = 0; k <= 40; ++k) {
            p.setBrush(stepColour(from, to, k, 40));
            const QPoint topLeft(x0 + (x1 - x0) * k / 100, y0 + (y1 - y0) * k / 100);
            const QPoint bottomRight(x1 - (x1 - x0) * k / 100, y1 - (y1 - y0) * k / 100);
            p.drawEllipse(QRect(topLeft, bottomRight - QPoint(1, 1)));
        }
        p.setPen(Qt::SolidLine);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case gsRectangle: {
        double left = 0, top = 0, right = w + 2, bottom = h + 2;
        for (int k = 0; k <= 255; ++k) {
            left += w / 2.0 / 255;
            right -= w / 2.0 / 255;
            top += h / 2.0 / 255;
            bottom -= h / 2.0 / 255;
            // A rectangle without pen fills one pixel short of its right and bottom edges.
            const QRect r(QPoint(int(left), int(top)), QPoint(int(right) - 2, int(bottom) - 2));
            if (r.isValid())
                p.fillRect(r, stepColour(from, to, k, 255));
        }
        break;
    }
    case gsVertCenter: {
        if (h < 2)
            break;
        const int half = h / 2;
        for (int k = 0; k <= half; ++k) {
            const QColor c = stepColour(from, to, k, half);
            p.fillRect(0, k, w, 1, c);
            p.fillRect(0, h - k - 1, w, 1, c);
        }
        break;
    }
    case gsHorizCenter: {
        if (w < 2)
            break;
        const int half = w / 2;
        for (int k = 0; k <= half; ++k) {
            const QColor c = stepColour(from, to, k, half);
            p.fillRect(k, 0, 1, h, c);
            p.fillRect(w - k - 1, 0, 1, h, c);
        }
        break;
    }
    }
}

QPoint TGradBtn::CaptionOrigin() const
{
    const QFontMetrics fm(font());
    const int t = fm.horizontalAdvance(Caption2());
    const int picture = FPicture.isNull() ? 0 : FPicture.width();
    const int textHeight = std::max(fm.height(), FPicture.isNull() ? 0 : FPicture.height());
    const int d = FPressed ? 1 : 0;
    int x = 0;
    switch (FJustification) {
    case jLeft:
        x = 2 * picture + 2 + d;
        break;
    case jCenter:
        x = (width() - t - picture) / 2 + picture + d;
        break;
    case jRight:
        x = width() - t - 2 + d;
        break;
    }
    return QPoint(x, (height() - textHeight) / 2 + d);
}

void TGradBtn::PaintCaption(QPainter &p, int d) const
{
    const QPoint origin = CaptionOrigin();
    if (!FCaption.isEmpty()) {
        const QFontMetrics fm(font());
        const QSize box(fm.horizontalAdvance(Caption2()) + 2, fm.height());
        p.setFont(font());
        auto layer = [&](int dx, int dy, TColor colour) {
            p.setPen(plat::toQColor(colour));
            p.drawText(QRect(origin + QPoint(dx, dy), box),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, FCaption);
        };
        const bool heavy = FTextShadeType == stHeavy;
        if (isEnabled() && FTextStyle == tsRaised) {
            layer(-1, -1, FTxtHiliteClr);
            if (heavy)
                layer(1, 1, FTxtShadowClr);
        } else if (!isEnabled() || FTextStyle == tsInset) {
            if (heavy)
                layer(-1, -1, FTxtShadowClr);
            layer(1, 1, FTxtHiliteClr);
        }
        layer(0, 0, isEnabled() ? FFontColor : FDisabledColor);
    }
    if (!FPicture.isNull())
        p.drawImage(origin.x() - FPicture.width() - 2, (height() - FPicture.height()) / 2 + d, FPicture);
}

QImage TGradBtn::RenderFace() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    QImage face(size(), QImage::Format_RGB32);
    face.fill(palette().color(QPalette::Button));
    QPainter p(&face);
    QColor from = plat::toQColor(FBeginColor), to = plat::toQColor(FEndColor);
    if (FPressed && FSwapColors)
        std::swap(from, to);
    PaintGradient(p, from, to);
    QColor topLeft = plat::toQColor(FBtnHiliteClr), bottomRight = plat::toQColor(FBtnShadowClr);
    if (FPressed)
        std::swap(topLeft, bottomRight);
    QRect frame = face.rect();
    plat::frame3D(p, frame, topLeft, bottomRight, FBtnFrameSize);
    PaintCaption(p, FPressed ? 1 : 0);
    if (FShowFocus && hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(2, 2, width() - 5, height() - 5));
    }
    return face;
}

void TGradBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, RenderFace()); // composed off-screen, copied in one block
}

// --- press and click ---------------------------------------------------------------------------

void TGradBtn::Click()
{
    FClickInProgress = true;
    FPressed = false;
    repaint();
    QPointer<TGradBtn> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    if (FModalResult > 0) {
        if (auto *dialog = qobject_cast<plat::DialogBase *>(window()))
            dialog->setModalResult(FModalResult);
    }
    if (OnClick)
        OnClick(this);
}

void TGradBtn::UserClick()
{
    plat::runHandler(this, [this] { Click(); });
}

void TGradBtn::SetMouseInside(bool inside)
{
    if (inside == FMouseInside)
        return;
    FMouseInside = inside;
    if (inside && OnMouseEnter)
        OnMouseEnter(this);
    else if (!inside && OnMouseLeave)
        OnMouseLeave(this);
}

void TGradBtn::mousePressEvent(QMouseEvent *event)
{
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && !FPressed) {
        FPressed = true;
        FLeftHeld = true;
        update();
    }
}

void TGradBtn::mouseMoveEvent(QMouseEvent *event)
{
    if (!FLeftHeld)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (!inside && FPressed) {
        FPressed = false; // as a release, without a click
        update();
        SetMouseInside(false);
    } else if (inside && !FPressed) {
        FPressed = true; // as a new press
        update();
        SetMouseInside(true);
    }
}

void TGradBtn::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FLeftHeld = false;
    QPointer<TGradBtn> self(this);
    if (FPressed && rect().contains(event->position().toPoint()))
        UserClick();
    if (!self)
        return;
    if (FClickInProgress) {
        FClickInProgress = false;
    } else if (FPressed) {
        FPressed = false;
        update();
    }
}

void TGradBtn::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    SetMouseInside(true);
}

void TGradBtn::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    SetMouseInside(false);
}

void TGradBtn::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        UserClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TGradBtn::dialogChar(QChar c)
{
    if (!isEnabled() || !isVisible() || !plat::isAccel(c, FCaption))
        return false;
    UserClick();
    return true;
}

void TGradBtn::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TGradBtn::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TGradBtn::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}
