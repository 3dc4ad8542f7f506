/*
 * Checks the Code 39 drawing of TBarcode against a pattern table read from a fixture. The tests
 * render a barcode into a white image, measure the black and white runs along a pixel row and
 * compare them with widths built from the table. Other tests cover the width arithmetic, the room
 * left for text under the bars, and the texts that SetText accepts.
 */
#include "Barcodes.h"
#include "Exceptions.h"
#include "TempTree.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Each usable line holds a character and its pattern separated by one blank, with the blank itself
// written as SPACE. A file that cannot be opened gives an empty table, which the size check of the
// first test reports.
std::map<QChar, QString> code39Table()
{
    std::map<QChar, QString> table;
    QFile file(fixturePath(u"controlkit/code39.txt"_s));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u' ');
        if (parts.size() != 2)
            continue;
        table[parts[0] == u"SPACE"_s ? QChar(u' ') : parts[0].at(0)] = parts[1];
    }
    return table;
}

// The widths of the alternating black and white runs of one row, from x = 0.
std::vector<int> runs(const QImage &image, int y)
{
    std::vector<int> out;
    // Counting starts in black, so a row that begins white yields a leading 0 and the bar and gap
    // positions stay in step. A row of one black, two white and one black pixel gives 1, 2, 1.
    bool black = true;
    int length = 0;
    for (int x = 0; x < image.width(); ++x) {
        const bool isBlack = image.pixelColor(x, y) == QColor(Qt::black);
        if (isBlack == black) {
            ++length;
            continue;
        }
        out.push_back(length);
        black = isBlack;
        length = 1;
    }
    if (black && length > 0)
        out.push_back(length); // a trailing white run (the margin) is not part of the code
    return out;
}

QImage render(const TBarcode &barcode, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined contents, and runs() treats whatever is not black as white, so
    // the background must be set first.
    image.fill(Qt::white);
    QPainter p(&image);
    barcode.DrawBarcode(p);
    return image;
}

TEST(Barcode, EveryCharacterHasItsStandardPattern)
{
    const auto table = code39Table();
    ASSERT_EQ(table.size(), 44u);
    for (const auto &[c, pattern] : table) {
        EXPECT_EQ(TBarcode::CharPattern(c), pattern) << qPrintable(QString(c));
        // Three wide elements of 2 units and six narrow ones of 1 unit make the 12 units per
        // character used in the width checks.
        EXPECT_EQ(pattern.count(u'w'), 3);
    }
    // CharPattern takes the character as it is; the change to upper case happens in SetText.
    EXPECT_TRUE(TBarcode::CharPattern(u'a').isEmpty());
}

TEST(Barcode, TheBarsOfTheDefaultTextFollowTheTable)
{
    const auto table = code39Table();
    TBarcode barcode;
    EXPECT_EQ(barcode.Text(), u"123456789"_s);
    EXPECT_EQ(barcode.Version(), u"20090116-001"_s);
    EXPECT_EQ(barcode.BarcodeWidth(), 142); // 11 characters × 12 + 10 gaps
    std::vector<int> expected;
    const QString framed = u"*123456789*"_s;
    // The asterisks are the start and stop characters. Each pattern has nine elements and so
    // begins and ends with a bar, which makes the single narrow gap between characters white and
    // keeps the list alternating.
    for (qsizetype i = 0; i < framed.size(); ++i) {
        if (i > 0)
            expected.push_back(1);
        for (const QChar e : table.at(framed.at(i)))
            expected.push_back(e == u'w' ? 2 : 1);
    }
    // The image is 18 pixels wider than the code; runs() drops that white margin.
    const QImage image = render(barcode, 160, 20);
    EXPECT_EQ(runs(image, 0), expected);
    EXPECT_EQ(runs(image, 19), expected);
    // The last bar ends the barcode.
    EXPECT_EQ(image.pixelColor(141, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(142, 0), QColor(Qt::white));
}

TEST(Barcode, WidthsScaleWithTheLineWidth)
{
    TBarcode barcode;
    barcode.SetLineWidth(2);
    EXPECT_EQ(barcode.BarcodeWidth(), 284);
    const QImage image = render(barcode, 300, 20);
    EXPECT_EQ(image.pixelColor(283, 5), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(284, 5), QColor(Qt::white));
    // Back to one pixel per unit, so the empty text gives 2 × 12 + 1 gap = 25.
    barcode.SetLineWidth(1);
    barcode.SetText(QString());
    EXPECT_EQ(barcode.BarcodeWidth(), 25); // start and stop characters only
}

TEST(Barcode, TextUnderTheBars)
{
    TBarcode barcode;
    barcode.SetShowType(bcoBoth);
    barcode.SetLineHeight(45);
    barcode.SetFontSize(8);
    const QImage image = render(barcode, 160, 45);
    // Column 0 is the first bar of the start character, so it shows where the bars end: row 28 is
    // the last bar row, leaving 16 of the 45 rows for the text.
    EXPECT_EQ(image.pixelColor(0, 28), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(0, 29), QColor(Qt::white)); // bars 29 pixels high, text from x = 1
    EXPECT_EQ(image.pixelColor(141, 28), QColor(Qt::black));
}

// A character outside the set used to repeat the pattern of the one before, which scans as a
// different text.
TEST(Barcode, CharactersOutsideTheSetAreRefused)
{
    TBarcode barcode;
    barcode.SetText(u"k01-a"_s);
    EXPECT_EQ(barcode.Text(), u"K01-A"_s);
    // The asterisk has a pattern but is reserved for start and stop, so it is refused inside a
    // text. A refused text must leave the previous one in place.
    for (const QString &bad : {u"A*B"_s, u"統一"_s, u"a_b"_s}) {
        EXPECT_THROW(barcode.SetText(bad), EConvertError) << qPrintable(bad);
        EXPECT_EQ(barcode.Text(), u"K01-A"_s);
    }
}

} // namespace
