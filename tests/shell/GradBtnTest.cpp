/*
 * Exercises the gradient button by building one with known size and colours, having it render its
 * face into an image and comparing single pixels, sizes and positions with worked-out values.
 * Expected colours are either literals calculated by hand or the results of two helpers that redo
 * the integer arithmetic, one finding the band a column or row lies in and the other the colour of
 * that band. Tests that send mouse events put the button on a shown form; the others use a button
 * without a parent. No button is shared between tests, so they can run in any order.
 */
#include "GradBtn.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a colour number into a QColor so that it can be compared with red, green, blue literals.
// The number has red in its lowest byte, so 255 is pure red, not blue.
QColor rgb(TColor c)
{
    return plat::toQColor(c);
}

// Step k of n from one colour to another: each component start + k·delta/n, the division
// truncating toward zero (as C++'s does).
QColor mix(const QColor &from, const QColor &to, int k, int n)
{
    // n must not be 0. k = 0 gives the start colour and k = n exactly the end colour.
    const auto part = [&](int a, int b) { return a + int(qint64(k) * (b - a) / n); };
    return QColor(part(from.red(), to.red()), part(from.green(), to.green()), part(from.blue(), to.blue()));
}

// A button with a plain face: no caption, no focus frame.
struct Plain
{
    // Switching the focus frame off and setting no caption leaves nothing drawn over the middle of
    // the face, so the sampled pixels show the gradient alone.
    explicit Plain(int w, int h, TGradientStyle style)
    {
        button.resize(w, h);
        button.SetGradientStyle(style);
        button.SetShowFocus(false);
    }
    TGradBtn button;
};

TEST(GradBtn, DefaultsAreTheDialogButtonsOnes)
{
    TGradBtn b;
    EXPECT_EQ(b.size(), QSize(75, 25));
    EXPECT_EQ(rgb(b.BeginColor()), QColor(255, 128, 64)); // 4227327 is blue 64, green 128, red 255
    EXPECT_EQ(rgb(b.EndColor()), QColor(255, 255, 128));
    EXPECT_EQ(rgb(b.BtnShadowClr()), QColor(255, 0, 0));
    EXPECT_EQ(b.GradientStyle(), gsElliptic);
    EXPECT_EQ(b.TextStyle(), tsInset);
    EXPECT_EQ(b.font().family(), u"新細明體"_s);
    EXPECT_EQ(b.font().pointSize(), 12);
}

TEST(GradBtn, ColourStepsTruncateTowardZero)
{
    // The second argument is the difference between the colours, not the end colour: 255 with −100
    // ends at 155 on step 255 of 255. A step count of 0 must return the start value instead of
    // dividing by it.
    EXPECT_EQ(GradientStep(255, -100, 1, 255), 255); // floor division would give 254
    EXPECT_EQ(GradientStep(0, 100, 1, 255), 0);
    EXPECT_EQ(GradientStep(255, -100, 255, 255), 155);
    EXPECT_EQ(GradientStep(10, -10, 3, 0), 10);
}

// The band of column x in a face of width w: the last k whose band [k·w/256, (k+1)·w/256)
// holds x.
int bandOf(int x, int w)
{
    // In a face narrower than 256 many bands are empty because both bounds round down to the same
    // column. For w = 100, band 4 is [1, 1) and band 5 is [1, 2), so column 1 belongs to band 5.
    // An x outside the face gives 0.
    int band = 0;
    for (int k = 0; k <= 255; ++k) {
        if (k * w / 256 <= x && x < (k + 1) * w / 256)
            band = k;
    }
    return band;
}

TEST(GradBtn, HorizontalBands)
{
    // From (255, 0, 10) to (155, 255, 200) over n = 255. Width 100, column 50: band 130
    // (130·100/256 = 50.8, 131·100/256 = 51.2), red 255 + (130·−100)/255 = 255 − 50 = 205
    // (not 204: the quotient −50.98 truncates toward zero), green 130, blue 10 + 24700/255 = 106.
    const struct
    {
        int w, x;
        QColor colour;
    } samples[] = {
        {256, 1, QColor(255, 1, 10)}, {256, 128, QColor(205, 128, 105)}, {256, 254, QColor(156, 254, 199)},
        {100, 1, QColor(254, 5, 13)}, {100, 50, QColor(205, 130, 106)},  {100, 98, QColor(156, 253, 198)},
        {75, 1, QColor(253, 6, 14)},  {75, 37, QColor(205, 129, 106)},   {75, 73, QColor(157, 252, 197)},
    };
    const QColor from(255, 0, 10), to(155, 255, 200);
    for (int w : {256, 100, 75}) {
        Plain p(w, 20, gsHorizontal);
        p.button.SetBeginColor(plat::winRgb(255, 0, 10));
        p.button.SetEndColor(plat::winRgb(155, 255, 200));
        const QImage face = p.button.RenderFace();
        // These literals do not pass through mix or bandOf, so an error that the helpers shared
        // with the button would still show up here.
        for (const auto &sample : samples) {
            if (sample.w == w) {
                EXPECT_EQ(face.pixelColor(sample.x, 10), sample.colour) << "w " << w << " x " << sample.x;
            }
        }
        // The two edge columns are left out, and the loop stops at the first wrong column rather
        // than reporting every one after it.
        for (int x = 1; x < w - 1; ++x)
            ASSERT_EQ(face.pixelColor(x, 10), mix(from, to, bandOf(x, w), 255)) << "w " << w << " x " << x;
    }
}

TEST(GradBtn, VerticalBands)
{
    Plain p(30, 100, gsVertical);
    p.button.SetBeginColor(plat::winRgb(0, 0, 0));
    p.button.SetEndColor(plat::winRgb(255, 255, 255));
    const QImage face = p.button.RenderFace();
    // From black to white over n = 255 each component of band k is k: row 1 lies in band 5,
    // row 50 in band 130, row 98 in band 253.
    EXPECT_EQ(face.pixelColor(15, 1), QColor(5, 5, 5));
    EXPECT_EQ(face.pixelColor(15, 50), QColor(130, 130, 130));
    EXPECT_EQ(face.pixelColor(15, 98), QColor(253, 253, 253));
    // With black to white over 255 steps the red component is the band number itself, so it can be
    // compared with bandOf directly, here given a row and the height.
    for (int y = 1; y < 99; ++y)
        ASSERT_EQ(face.pixelColor(15, y).red(), bandOf(y, 100)) << y;
}

TEST(GradBtn, CentredGradientsAndEllipses)
{
    const QColor from(0, 0, 255), to(255, 255, 0);
    Plain v(40, 25, gsVertCenter);
    v.button.SetBeginColor(plat::toWinColor(from));
    v.button.SetEndColor(plat::toWinColor(to));
    QImage face = v.button.RenderFace();
    // Height 25: n = 25 div 2 = 12; row k and row 24 − k. Step 1: red and green 255/12 = 21,
    // blue 255 + (−255)/12 = 255 − 21 = 234 (the quotient −21.25 truncates toward zero);
    // step 5: 1275/12 = 106, blue 255 − 106 = 149.
    EXPECT_EQ(face.pixelColor(20, 1), QColor(21, 21, 234));
    EXPECT_EQ(face.pixelColor(20, 23), QColor(21, 21, 234));
    EXPECT_EQ(face.pixelColor(20, 5), QColor(106, 106, 149));
    EXPECT_EQ(face.pixelColor(20, 19), QColor(106, 106, 149));
    EXPECT_EQ(face.pixelColor(20, 12), QColor(255, 255, 0));

    // The same case turned on its side: width 25 gives the same 12 steps, so columns 1, 5, 12 and
    // 23 repeat the colours of those rows.
    Plain h(25, 40, gsHorizCenter);
    h.button.SetBeginColor(plat::toWinColor(from));
    h.button.SetEndColor(plat::toWinColor(to));
    face = h.button.RenderFace();
    EXPECT_EQ(face.pixelColor(1, 20), QColor(21, 21, 234));
    EXPECT_EQ(face.pixelColor(23, 20), QColor(21, 21, 234));
    EXPECT_EQ(face.pixelColor(5, 20), QColor(106, 106, 149));
    EXPECT_EQ(face.pixelColor(12, 20), QColor(255, 255, 0));

    // The ellipses close in on the centre of the face, (37, 12) in 75 by 25, where the end colour
    // must be exact. Near the edge only a bound is checked: red runs from 0 to 255, so below 64
    // means less than about a quarter of the way.
    Plain e(75, 25, gsElliptic);
    e.button.SetBeginColor(plat::toWinColor(from));
    e.button.SetEndColor(plat::toWinColor(to));
    face = e.button.RenderFace();
    EXPECT_EQ(face.pixelColor(37, 12), to);
    EXPECT_LT(face.pixelColor(1, 1).red(), 64); // near the start colour at the corners

    Plain r(75, 25, gsRectangle);
    r.button.SetBeginColor(plat::toWinColor(from));
    r.button.SetEndColor(plat::toWinColor(to));
    face = r.button.RenderFace();
    EXPECT_LT(face.pixelColor(1, 12).red(), 64);
    EXPECT_EQ(face.pixelColor(37, 12), to);
}

// Half of 1 is 0 in integer division, so a centred gradient has no steps to divide by. Rendering
// must still return an image of the button's size.
TEST(GradBtn, OnePixelHighDrawsNoGradient)
{
    Plain p(40, 1, gsVertCenter);
    const QImage face = p.button.RenderFace();
    EXPECT_EQ(face.size(), QSize(40, 1));
    Plain q(1, 40, gsHorizCenter);
    EXPECT_EQ(q.button.RenderFace().size(), QSize(1, 40));
}

TEST(GradBtn, FrameRaisedWhileUpAndReversedWhilePressed)
{
    QWidget form;
    auto *b = new TGradBtn(&form);
    b->setGeometry(0, 0, 120, 30);
    b->SetShowFocus(false);
    b->SetBtnFrameSize(2);
    form.show();
    const QColor hilite(255, 255, 128), shadow(255, 0, 0); // 8454143 and 255
    QImage face = b->RenderFace();
    EXPECT_EQ(face.pixelColor(0, 0), hilite);
    EXPECT_EQ(face.pixelColor(1, 1), hilite);
    EXPECT_EQ(face.pixelColor(0, 28), hilite);
    EXPECT_EQ(face.pixelColor(0, 29), shadow); // the bottom-right colour owns the corners it shares
    EXPECT_EQ(face.pixelColor(119, 0), shadow);
    EXPECT_EQ(face.pixelColor(118, 28), shadow);
    // Taken before the press, because the pressed face swaps the colours and this value is
    // compared afterwards.
    const QColor upCentre = face.pixelColor(60, 15);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_TRUE(b->IsPressed());
    face = b->RenderFace();
    EXPECT_EQ(face.pixelColor(0, 0), shadow);
    EXPECT_EQ(face.pixelColor(119, 29), hilite);
    // The innermost ellipse has the end colour, 8454143, while up and the start colour,
    // 4227327, while pressed: the colours swapped.
    EXPECT_EQ(face.pixelColor(60, 15), QColor(255, 128, 64));
    EXPECT_EQ(upCentre, QColor(255, 255, 128));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_FALSE(b->IsPressed());
}

TEST(GradBtn, FrameSizeMustLeaveRoom)
{
    TGradBtn b;
    b.resize(120, 30);
    // A valid size goes in first to show that a refused one leaves the old value: 11 must give 2,
    // not be cut down to 10. The limit itself, 10, is accepted.
    b.SetBtnFrameSize(2);
    b.SetBtnFrameSize(11); // 30 div 2 − 5 = 10
    EXPECT_EQ(b.BtnFrameSize(), 2);
    b.SetBtnFrameSize(10);
    EXPECT_EQ(b.BtnFrameSize(), 10);
}

TEST(GradBtn, Caption2WithoutAcceleratorMarks)
{
    // In "&&&X" the first two marks make one literal "&" and the third marks the X and disappears.
    // A mark at the very end has no letter to mark and is dropped too.
    const std::pair<QString, QString> cases[] = {
        {u"&Close"_s, u"Close"_s},      {u"A&&B"_s, u"A&B"_s}, {u"&&&X"_s, u"&X"_s},
        {u"結　　束"_s, u"結　　束"_s}, {u"End&"_s, u"End"_s},
    };
    for (const auto &[caption, shown] : cases) {
        TGradBtn b;
        b.SetCaption(caption);
        EXPECT_EQ(b.Caption2(), shown) << qPrintable(caption);
    }
}

TEST(GradBtn, CaptionAndPicturePositions)
{
    QImage square(10, 10, QImage::Format_RGB32);
    square.fill(QColor(0, 0, 255));
    square.setPixelColor(0, 9, QColor(255, 0, 255)); // the transparent colour
    QWidget form;
    auto *b = new TGradBtn(&form);
    b->setGeometry(0, 0, 120, 30);
    b->SetShowFocus(false);
    b->SetCaption(u"&OK"_s);
    b->SetPicture(square);
    form.show();
    const QFontMetrics fm(b->font());
    // The width is that of the caption without its mark. Picture and text are centred as one block
    // with the text after the picture: a text 20 wide would start at (120 − 20 − 10) / 2 + 10 =
    // 55. The taller of the two sets y.
    const int t = fm.horizontalAdvance(u"OK"_s), p = 10;
    const int y = (30 - std::max(fm.height(), p)) / 2;
    EXPECT_EQ(b->CaptionOrigin(), QPoint((120 - t - p) / 2 + p, y));
    b->SetJustification(jLeft);
    EXPECT_EQ(b->CaptionOrigin(), QPoint(2 * p + 2, y));
    b->SetJustification(jRight);
    EXPECT_EQ(b->CaptionOrigin(), QPoint(120 - t - 2, y));

    // The picture stands left of the caption, vertically centred, its transparent corner not drawn.
    const QImage face = b->RenderFace();
    // The button is still right-justified here, so the picture is looked for 2 pixels left of that
    // caption's start, at row (30 − 10) / 2 = 10.
    const int px = b->CaptionOrigin().x() - p - 2, py = (30 - p) / 2;
    EXPECT_EQ(face.pixelColor(px, py), QColor(0, 0, 255));
    EXPECT_EQ(face.pixelColor(px + 9, py + 8), QColor(0, 0, 255));
    EXPECT_NE(face.pixelColor(px, py + 9), QColor(255, 0, 255));

    // While the button is held down the caption moves one pixel right and one down.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->CaptionOrigin(), QPoint(120 - t - 2 + 1, y + 1));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(GradBtn, StockPicturesAreCutToTheirHeight)
{
    TGradBtn b;
    b.SetKind(bkOK);
    EXPECT_EQ(b.Picture().size(), QSize(17, 18));
    b.SetKind(bkAll);
    EXPECT_EQ(b.Picture().size(), QSize(18, 19));
    // Set after a kind that has a picture, so a null picture shows that the earlier one was
    // removed.
    b.SetKind(bkCustom);
    EXPECT_TRUE(b.Picture().isNull());
    for (int kind = bkOK; kind <= bkAll; ++kind) {
        const QImage stock(TGradBtn::KindPictureResource(TBitBtnKind(kind)));
        ASSERT_FALSE(stock.isNull()) << kind;
        EXPECT_EQ(stock.size(), QSize(36, kind == bkAll ? 19 : 18));
        // The 18-row kinds give a picture 17 columns wide, one less than half of the 36-column
        // strip, so column 17 has to be blank for nothing to be lost.
        EXPECT_EQ(qAlpha(stock.pixel(stock.width() / 2 - 1, 0)), 0)
            << "last column of the first glyph is blank";
    }
}

TEST(GradBtn, DragOutAndBackInWhileHeld)
{
    QWidget form;
    auto *b = new TGradBtn(&form);
    b->setGeometry(10, 10, 75, 25);
    form.show();
    int clicks = 0;
    QStringList hover;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->OnMouseEnter = [&](QObject *) { hover << u"enter"_s; };
    b->OnMouseLeave = [&](QObject *) { hover << u"leave"_s; };
    QTest::mouseMove(b, QPoint(30, 12));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 12));
    // Positions are relative to the button, which is 75 wide, so 200 and −40 lie outside it.
    // Leaving with the mouse held releases the look of the button, coming back presses it again,
    // and letting go outside must not count as a click.
    QTest::mouseMove(b, QPoint(200, 12));
    EXPECT_FALSE(b->IsPressed());
    QTest::mouseMove(b, QPoint(30, 12));
    EXPECT_TRUE(b->IsPressed());
    QTest::mouseMove(b, QPoint(-40, 12));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-40, 12));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->IsPressed());
    // Compared from the first "leave" on, so whatever the initial move onto the button recorded
    // does not matter.
    EXPECT_EQ(hover.mid(hover.indexOf(u"leave"_s)), (QStringList{u"leave"_s, u"enter"_s, u"leave"_s}));

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(clicks, 1);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

} // namespace
