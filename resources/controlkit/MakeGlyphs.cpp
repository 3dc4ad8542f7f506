// Draws the control kit's button pictures: the bitmap-button glyph pairs CBK_*.png (28 × 13:
// a 14 × 13 glyph, then its disabled form) and the gradient-button picture pairs GB*.png
// (36 × 18, 36 × 19 for GBALL; each glyph uses 17 (18) columns, because the button shows a
// square of the height minus one). Shapes only, no text, in the 16 colours of the old
// palette, on a transparent background.
//
//   build: ninja -C build/debug k01_controlkit_glyphs
//   run:   build/debug/Source/shell/k01_controlkit_glyphs resources/controlkit
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {
const QColor kBlack(0, 0, 0), kMaroon(128, 0, 0), kGreen(0, 128, 0), kNavy(0, 0, 128), kGray(128, 128, 128),
    kSilver(192, 192, 192), kRed(255, 0, 0), kLime(0, 255, 0), kYellow(255, 255, 0), kBlue(0, 0, 255),
    kWhite(255, 255, 255), kOlive(128, 128, 0), kTeal(0, 128, 128);

using Draw = std::function<void(QPainter &, int size)>;

// Paints one picture on a transparent image. The draw function gets the height as its size, but
// the drawers below ignore it and use fixed pixel positions, so a glyph doesn't scale when its
// size changes.
QImage glyph(int w, int h, const Draw &draw)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Without antialiasing there are no half-transparent edge pixels. disabledOf counts on that,
    // because it treats any pixel with some alpha as part of the shape.
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p, h);
    return image;
}

// The disabled form: the shape embossed, white one pixel down and right, grey on top.
QImage disabledOf(const QImage &normal)
{
    QImage out(normal.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // White goes first and grey second, so grey wins where the two overlap. With shape pixels at
    // (3, 3) and (4, 4), the first puts white on (4, 4) and the second pass turns it grey; white
    // stays only where the shape has no pixel.
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            if (qAlpha(normal.pixel(x, y)) == 0)
                continue;
            // A shape pixel in the last row or column has no room for its shadow, so that shadow
            // is dropped.
            if (x + 1 < out.width() && y + 1 < out.height())
                out.setPixel(x + 1, y + 1, kWhite.rgba());
        }
    }
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            if (qAlpha(normal.pixel(x, y)) != 0)
                out.setPixel(x, y, kGray.rgba());
        }
    }
    return out;
}

// Puts the normal picture at column 0 and its disabled form at width / 2. A 17-column glyph in a
// 36-pixel pair therefore leaves column 17 empty, while 14 of 28 and 18 of 36 fill their half. A
// failed write is reported on stderr and returned as false.
bool savePair(const QString &dir, const char *name, int glyphWidth, int width, int height, const Draw &draw)
{
    const QImage normal = glyph(glyphWidth, height, draw);
    QImage pair(width, height, QImage::Format_ARGB32);
    pair.fill(Qt::transparent);
    QPainter p(&pair);
    p.drawImage(0, 0, normal);
    p.drawImage(width / 2, 0, disabledOf(normal));
    // The painter must let go of the image before it is saved.
    p.end();
    const QString path = QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!pair.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// drawRect with a one-pixel pen covers one pixel more than the width and height it is given, hence
// the minus one. A sheet at (1, 0) of 9 × 12 covers columns 1 to 9 and rows 0 to 11, border
// included.
void sheet(QPainter &p, int x, int y, int w, int h)
{
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(x, y, w - 1, h - 1);
}

void polygon(QPainter &p, const QColor &fill, std::initializer_list<QPoint> points)
{
    // The pen has the fill colour so that the corner points and edges are painted too; the fill
    // alone would leave out pixels on the right and bottom.
    p.setPen(fill);
    p.setBrush(fill);
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
}

void thickLine(QPainter &p, const QColor &c, QPoint a, QPoint b, int width)
{
    // The square cap lengthens the line by half its width at both ends, so thick lines reach
    // beyond the points given.
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(a, b);
}

// Draws within a square of side s: one curve for the hook, one down to the stem, then a separate
// dot. Above 12 the stroke is 3 wide instead of 2. For s = 15 the dot starts at x + 6, y + 12 and
// covers 3 × 3 pixels, ending on the last row of the square.
void questionMark(QPainter &p, const QColor &c, int x, int y, int s)
{
    QPainterPath path;
    path.moveTo(x + s * 0.2, y + s * 0.3);
    path.cubicTo(x + s * 0.2, y, x + s * 0.8, y, x + s * 0.8, y + s * 0.3);
    path.cubicTo(x + s * 0.8, y + s * 0.5, x + s * 0.5, y + s * 0.5, x + s * 0.5, y + s * 0.7);
    p.setPen(QPen(c, s > 12 ? 3 : 2, Qt::SolidLine, Qt::FlatCap));
    // Keeps drawPath from filling the open hook.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(c);
    p.setBrush(c);
    p.drawRect(x + int(s * 0.5) - 1, y + s - 3, s > 12 ? 2 : 1, s > 12 ? 2 : 1);
}

// dir is 1 for a head pointing right and -1 for left; the base lies half columns behind the tip.
// With tip 4, middle row 6, dir -1 and half 5, it covers columns 4 to 9 and rows 1 to 11.
void arrowHead(QPainter &p, const QColor &c, int tipX, int midY, int dir, int half)
{
    polygon(
        p, c,
        {QPoint(tipX, midY), QPoint(tipX - dir * half, midY - half), QPoint(tipX - dir * half, midY + half)});
}

bool makeBitBtnGlyphs(const QString &dir)
{
    struct Item
    {
        const char *name;
        Draw draw;
    };
    const Item items[] = {
        {"CBK_APPEND",
         [](QPainter &p, int) {
             sheet(p, 1, 0, 9, 12);
             p.fillRect(8, 6, 6, 2, kGreen);
             p.fillRect(10, 4, 2, 6, kGreen);
         }},
        {"CBK_UPDATE",
         [](QPainter &p, int) {
             sheet(p, 1, 0, 9, 12);
             thickLine(p, kNavy, QPoint(5, 10), QPoint(12, 3), 2);
             // Painted after the line, so the red covers its lower end.
             p.fillRect(4, 10, 2, 2, kRed);
         }},
        {"CBK_DELETE",
         [](QPainter &p, int) {
             thickLine(p, kRed, QPoint(2, 2), QPoint(11, 10), 2);
             thickLine(p, kRed, QPoint(11, 2), QPoint(2, 10), 2);
         }},
        {"CBK_CLEAR",
         [](QPainter &p, int) {
             sheet(p, 1, 0, 9, 12);
             polygon(p, kTeal, {QPoint(6, 11), QPoint(10, 6), QPoint(13, 9), QPoint(10, 12)});
         }},
        {"CBK_QUERY",
         [](QPainter &p, int) {
             p.setPen(QPen(kNavy, 2));
             p.setBrush(kSilver);
             p.drawEllipse(QRect(1, 1, 7, 7));
             thickLine(p, kMaroon, QPoint(8, 8), QPoint(12, 11), 2);
         }},
        {"CBK_FIRST",
         [](QPainter &p, int) {
             p.fillRect(2, 2, 2, 9, kNavy);
             // The first head spans columns 5 to 9 and the second 9 to 13, so they touch. A half
             // of 4 around row 6 gives rows 2 to 10, the same as the bar.
             arrowHead(p, kNavy, 5, 6, -1, 4);
             arrowHead(p, kNavy, 9, 6, -1, 4);
         }},
        {"CBK_PRIOR", [](QPainter &p, int) { arrowHead(p, kNavy, 4, 6, -1, 5); }},
        {"CBK_NEXT", [](QPainter &p, int) { arrowHead(p, kNavy, 9, 6, 1, 5); }},
        {"CBK_LAST",
         [](QPainter &p, int) {
             arrowHead(p, kNavy, 4, 6, 1, 4);
             arrowHead(p, kNavy, 8, 6, 1, 4);
             p.fillRect(10, 2, 2, 9, kNavy);
         }},
        {"CBK_QUIT",
         [](QPainter &p, int) {
             p.setPen(kBlack);
             p.setBrush(kOlive);
             p.drawRect(1, 0, 6, 12);
             p.fillRect(5, 6, 1, 1, kYellow);
             p.fillRect(8, 5, 3, 2, kRed);
             arrowHead(p, kRed, 13, 5, 1, 3);
         }},
        {"CBK_HELP", [](QPainter &p, int) { questionMark(p, kBlue, 2, 0, 11); }},
    };
    // savePair stands before ok in the condition, so one failed file doesn't keep the others from
    // being written.
    bool ok = true;
    for (const Item &item : items)
        ok = savePair(dir, item.name, 14, 28, 13, item.draw) && ok;
    return ok;
}

// Covers columns x to x + 15 and rows y + 1 to y + 12. At x = 1 it ends on column 16, the last one
// of a 17-column glyph.
void check(QPainter &p, const QColor &c, int x, int y)
{
    polygon(p, c,
            {QPoint(x, y + 8), QPoint(x + 3, y + 5), QPoint(x + 6, y + 8), QPoint(x + 13, y + 1),
             QPoint(x + 15, y + 3), QPoint(x + 6, y + 12)});
}

bool makeGradBtnPictures(const QString &dir)
{
    struct Item
    {
        const char *name;
        int height;
        Draw draw;
    };
    const Item items[] = {
        {"GBOK", 18, [](QPainter &p, int) { check(p, kGreen, 1, 3); }},
        {"GBCANCEL", 18,
         [](QPainter &p, int) {
             thickLine(p, kRed, QPoint(3, 3), QPoint(13, 13), 3);
             thickLine(p, kRed, QPoint(13, 3), QPoint(3, 13), 3);
         }},
        {"GBHELP", 18, [](QPainter &p, int) { questionMark(p, kNavy, 2, 1, 15); }},
        {"GBYES", 18,
         [](QPainter &p, int) {
             // The lime tick lies one row lower and is drawn first, so only its lower rim shows
             // under the green one.
             check(p, kLime, 1, 3);
             check(p, kGreen, 1, 2);
         }},
        {"GBNO", 18,
         [](QPainter &p, int) {
             p.setPen(QPen(kRed, 2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRect(2, 2, 12, 12));
             thickLine(p, kRed, QPoint(4, 4), QPoint(12, 12), 2);
         }},
        {"GBCLOSE", 18,
         [](QPainter &p, int) {
             p.setPen(kBlack);
             p.setBrush(kOlive);
             p.drawRect(2, 1, 9, 15);
             p.fillRect(8, 8, 2, 2, kYellow);
             polygon(p, kTeal, {QPoint(11, 1), QPoint(15, 3), QPoint(15, 16), QPoint(11, 16)});
         }},
        {"GBABORT", 18,
         [](QPainter &p, int) {
             p.setPen(kMaroon);
             p.setBrush(kRed);
             p.drawEllipse(QRect(1, 1, 14, 14));
             thickLine(p, kWhite, QPoint(5, 5), QPoint(11, 11), 2);
             thickLine(p, kWhite, QPoint(11, 5), QPoint(5, 11), 2);
         }},
        {"GBRETRY", 18,
         [](QPainter &p, int) {
             p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::FlatCap));
             p.setBrush(Qt::NoBrush);
             // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
             // o'clock. This one runs from twelve o'clock round the left to three o'clock, leaving
             // the upper right quarter open; the arrow head sits at its start.
             p.drawArc(QRect(3, 3, 11, 11), 90 * 16, 270 * 16);
             polygon(p, kGreen, {QPoint(8, 0), QPoint(13, 4), QPoint(8, 8)});
         }},
        {"GBIGNORE", 18,
         [](QPainter &p, int) {
             p.fillRect(2, 12, 4, 4, kGray);
             thickLine(p, kBlue, QPoint(2, 8), QPoint(11, 8), 3);
             arrowHead(p, kBlue, 16, 8, 1, 5);
         }},
        {"GBALL", 19,
         [](QPainter &p, int) {
             check(p, kGreen, 1, 0);
             // This tick reaches row 18, which exists only because the picture is 19 high.
             check(p, kGreen, 1, 6);
         }},
    };
    bool ok = true;
    for (const Item &item : items)
        ok = savePair(dir, item.name, item.height - 1, 36, item.height, item.draw) && ok;
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is built, since Qt picks its platform plugin
    // there. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // The second set is drawn only if the whole first set was written. Exit code 1 means a folder
    // or file failed, 2 a wrong call.
    return makeBitBtnGlyphs(dir) && makeGradBtnPictures(dir) ? 0 : 1;
}
