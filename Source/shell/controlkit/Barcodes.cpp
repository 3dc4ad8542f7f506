/*
 * Turns a text into Code 39 bars and paints them. SetText admits only encodable characters,
 * ElementPattern frames the text with "*" and strings together the patterns from the table, and
 * both BarcodeWidth and DrawBarcode walk that one sequence. Their rule for wide and narrow
 * elements must stay the same, or the reported width no longer fits the drawing.
 */
#include "Barcodes.h"

#include "Exceptions.h"

#include <QFont>
#include <QPainter>

namespace {
// Code 39: per character nine elements (bar, space, ... , bar), 1 marking a wide one.
struct Code39Char
{
    char16_t c;
    const char *wide;
};

constexpr Code39Char kCode39[] = {
    {u'0', "000110100"}, {u'1', "100100001"}, {u'2', "001100001"}, {u'3', "101100000"}, {u'4', "000110001"},
    {u'5', "100110000"}, {u'6', "001110000"}, {u'7', "000100101"}, {u'8', "100100100"}, {u'9', "001100100"},
    {u'A', "100001001"}, {u'B', "001001001"}, {u'C', "101001000"}, {u'D', "000011001"}, {u'E', "100011000"},
    {u'F', "001011000"}, {u'G', "000001101"}, {u'H', "100001100"}, {u'I', "001001100"}, {u'J', "000011100"},
    {u'K', "100000011"}, {u'L', "001000011"}, {u'M', "101000010"}, {u'N', "000010011"}, {u'O', "100010010"},
    {u'P', "001010010"}, {u'Q', "000000111"}, {u'R', "100000110"}, {u'S', "001000110"}, {u'T', "000010110"},
    {u'U', "110000001"}, {u'V', "011000001"}, {u'W', "111000000"}, {u'X', "010010001"}, {u'Y', "110010000"},
    {u'Z', "011010000"}, {u'-', "010000101"}, {u'.', "110000100"}, {u' ', "011000100"}, {u'$', "010101000"},
    {u'/', "010100010"}, {u'+', "010001010"}, {u'%', "000101010"}, {u'*', "010010100"},
};

QString encodable(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        // Lower-case letters lie 0x20 above the capitals: "a" (0x61) becomes "A" (0x41).
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 0x20);
        // The asterisk has a pattern in the table, as the frame needs it, so it must be refused
        // separately; inside the text it would read as the stop character.
        if (c == QLatin1Char('*') || TBarcode::CharPattern(c).isEmpty())
            throw EConvertError(QStringLiteral("條碼文字含有無法以 Code 39 表示的字元「%1」").arg(c));
    }
    return upper;
}
} // namespace

TBarcode::TBarcode(TComponent *owner) : TComponent(owner) {}

void TBarcode::SetText(const QString &text)
{
    FText = encodable(text);
}

QString TBarcode::CharPattern(QChar c)
{
    for (const Code39Char &entry : kCode39) {
        if (entry.c == c.unicode()) {
            QString pattern;
            for (const char *w = entry.wide; *w; ++w)
                pattern += QLatin1Char(*w == '1' ? 'w' : 'n');
            return pattern;
        }
    }
    return {};
}

QString TBarcode::ElementPattern() const
{
    // The text "A" becomes "*A*": three characters of nine elements and two gaps, 29 elements in
    // all.
    const QString framed = QLatin1Char('*') + FText + QLatin1Char('*');
    QString elements;
    for (qsizetype i = 0; i < framed.size(); ++i) {
        if (i > 0)
            elements += QLatin1Char('n'); // the gap between two characters
        elements += CharPattern(framed.at(i));
    }
    return elements;
}

// A wide element counts two line widths. Each character has three wide and six narrow ones, thus
// 12 units; the default text of nine characters gives 11 * 12 + 10 gaps = 142 pixels at line width
// 1.
int TBarcode::BarcodeWidth() const
{
    int width = 0;
    for (const QChar e : ElementPattern())
        width += e == QLatin1Char('w') ? 2 * FLineWidth : FLineWidth;
    return width;
}

void TBarcode::DrawBarcode(QPainter &canvas) const
{
    // With the text shown, the font size plus 8 is taken from the height: the defaults leave 20 -
    // 18 = 2 pixels of bar, and the text starts at y = 2.
    const int barHeight = FShowType == bcoBoth ? FLineHeight - (FFontSize + 8) : FLineHeight;
    const QString elements = ElementPattern();
    int x = 0;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const int w = elements.at(i) == QLatin1Char('w') ? 2 * FLineWidth : FLineWidth;
        // Colour follows from the index alone. Nine elements and a gap make ten, so each character
        // starts at an even index with a bar, and the gap at index 9 is white.
        canvas.fillRect(x, 0, w, barHeight, i % 2 == 0 ? Qt::black : Qt::white);
        x += w;
    }
    QFont font = canvas.font();
    // Qt wants a point size above zero, hence the lower bound. Font, pen and brush stay changed on
    // the canvas after the call.
    font.setPointSize(qMax(1, FFontSize));
    canvas.setFont(font);
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::white);
    if (FShowType == bcoBoth) {
        // The text's top (not its baseline) stands directly under the bars.
        canvas.setBackgroundMode(Qt::OpaqueMode);
        canvas.setBackground(Qt::white);
        canvas.drawText(QRect(1, FLineHeight - FFontSize - 8, 0x7FFF, 0x7FFF), Qt::AlignLeft | Qt::AlignTop,
                        FText);
        canvas.setBackgroundMode(Qt::TransparentMode);
    }
}
