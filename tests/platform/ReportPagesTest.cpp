/*
 * Tests the way from report to page image and from page images to an encrypted PDF. Report tests
 * build bands and items in millimetres, call prepare() to lay out the pages, and only then ask for
 * page counts or sample pixels of the rendered page. The PDF tests start from PNG files made by
 * twoPages() and read the result back with qpdf, so the writer is judged by an independent reader.
 */
#include "ReportPages.h"
#include "Exceptions.h"
#include "PdfWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

using namespace plat;

namespace {
// Takes millimetres from the corner of the page, not from the margins, and fits only images
// rendered at scale 1. The result is cut to a whole pixel, so sample points should lie well clear
// of edges.
QColor pixelAtMm(const QImage &image, double xMm, double yMm)
{
    return image.pixelColor(int(xMm * kPxPerMm), int(yMm * kPxPerMm));
}
} // namespace

TEST(Report, PlacesBandItemsInMillimetresInsideTheMargins)
{
    Report report;
    ReportBand *band = report.addBand(QStringLiteral("qrbMain"), 50);
    // Item positions are relative to the band, which itself starts at the page margins.
    auto *box = band->add<ReportShape>(QRectF(20, 10, 30, 15));
    box->fill = Qt::red;
    box->penWidthMm = 0;
    band->add<ReportLabel>(QRectF(0, 0, 100, 8))->text = QStringLiteral("媒體外標籤");
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    const QImage page = report.pageImage(1, 1.0);
    // A4 at 96 pixels per inch: 210 / 25.4 * 96 = 793.7 and 297 / 25.4 * 96 = 1122.5, rounded to
    // 794 and 1123.
    EXPECT_EQ(page.size(), QSize(794, 1123));
    // margins of 10 mm: the box spans 30..60 mm across and 20..35 mm down
    EXPECT_EQ(pixelAtMm(page, 45, 27), QColor(Qt::red));
    // 25 mm is right of the margin but left of the box, and 37 mm on the next line is just below
    // it. Both would turn red if the margin were added twice or left out on the wrong side.
    EXPECT_EQ(pixelAtMm(page, 25, 27), QColor(Qt::white));
    EXPECT_EQ(pixelAtMm(page, 45, 37), QColor(Qt::white));
    const QImage big = report.pageImage(1, 3.0);
    EXPECT_EQ(big.size(), QSize(2382, 3369));
    EXPECT_EQ(big.pixelColor(int(45 * kPxPerMm * 3), int(27 * kPxPerMm * 3)), QColor(Qt::red));
}

TEST(Report, StretchingTextRunsOverAsManyPagesAsItNeeds)
{
    Report report;
    ReportBand *band = report.addBand(QStringLiteral("QRSubDetail1"), 276);
    auto *text = band->add<ReportText>(QRectF(0, 0.3, 189.4, 276));
    text->stretch = true;
    text->font.setPixelSize(13);
    for (int i = 1; i <= 300; ++i)
        text->lines << QStringLiteral("第%1行 錯誤").arg(i);
    report.prepare();
    // 277 mm is the A4 height less two margins of 10 mm, and 0.3 mm is the text's offset from the
    // top. A line is not split between pages, hence the floor. With lines of 5 mm, 276.7 / 5 gives
    // 55 a page, and 300 lines need 6 pages.
    const double perPage = std::floor((277.0 - 0.3) / text->lineHeightMm());
    EXPECT_EQ(report.pageCount(), int(std::ceil(300 / perPage)));
    EXPECT_GE(report.pageCount(), 2);

    // The stated height of 276 mm alone must not cause a second page; the page count follows the
    // lines the text really has.
    Report shortOne;
    auto *small = shortOne.addBand(QStringLiteral("b"), 276)->add<ReportText>(QRectF(0, 0, 100, 276));
    small->stretch = true;
    small->lines << QStringLiteral("一行");
    shortOne.prepare();
    EXPECT_EQ(shortOne.pageCount(), 1);
}

TEST(Report, BeforePrintFillsAndCanLeaveTheBandOut)
{
    Report report;
    ReportBand *shown = report.addBand(QStringLiteral("a"), 20);
    auto *label = shown->add<ReportLabel>(QRectF(0, 0, 50, 10));
    // The callback runs inside prepare(), before the band is laid out, so text set here reaches
    // the page. The captured label must live as long as the report may call it.
    shown->beforePrint = [label](ReportBand &, bool &) { label->text = QStringLiteral("filled"); };
    ReportBand *hidden = report.addBand(QStringLiteral("b"), 20);
    auto *mark = hidden->add<ReportShape>(QRectF(0, 0, 50, 10));
    mark->fill = Qt::blue;
    hidden->beforePrint = [](ReportBand &, bool &print) { print = false; };
    report.prepare();
    EXPECT_EQ(label->text, QStringLiteral("filled"));
    const QImage page = report.pageImage(1);
    // The first band covers 10..30 mm, so the second would begin at 30 mm and its blue box would
    // fill 30..40 mm. The sample at 35 mm would hit it if the band were printed.
    EXPECT_NE(pixelAtMm(page, 20, 35), QColor(Qt::blue));
}

TEST(Report, PaperSizeNames)
{
    Report report;
    EXPECT_EQ(report.paperSizeName(), QStringLiteral("A4"));
    report.orientation = QPageLayout::Landscape;
    EXPECT_EQ(report.paperSizeName(), QStringLiteral("A4 Landscape"));
    // Landscape swaps the sides, so the width is now A4's long side.
    EXPECT_NEAR(report.pageSizeMm().width(), 297, 0.5);
    report.paper = QPageSize::Letter;
    report.orientation = QPageLayout::Portrait;
    EXPECT_EQ(report.paperSizeName(), QStringLiteral("Letter"));
}

namespace {
// The pages refer to the PNG files by path, so the folder must outlive the writeImagePdf() call.
// 200 by 283 pixels is close to the A4 ratio, so the images hardly need distorting.
std::vector<PdfPageImage> twoPages(const QTemporaryDir &dir)
{
    std::vector<PdfPageImage> pages;
    for (int i = 1; i <= 2; ++i) {
        QImage image(200, 283, QImage::Format_RGB32);
        image.fill(i == 1 ? Qt::red : Qt::green);
        const QString path = dir.filePath(QStringLiteral("testPDF_0000%1.png").arg(i));
        image.save(path);
        pages.push_back({path, QSizeF(210, 297)});
    }
    return pages;
}

// The starting values are the ones the tests would reject: extract and modify begin as true and
// the others as false, so a PDF that was not opened cannot pass by accident.
struct Opened
{
    bool ok = false;
    bool encrypted = false;
    bool printHigh = false;
    bool extract = true;
    bool modify = true;
    size_t pages = 0;
};

// A wrong password and an unreadable file both make qpdf throw, and both end as ok == false.
// Callers therefore check ok before trusting the other fields.
Opened openPdf(const QString &path, const char *password)
{
    Opened result;
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData(), password);
        result.ok = true;
        result.encrypted = pdf.isEncrypted();
        result.printHigh = pdf.allowPrintHighRes();
        result.extract = pdf.allowExtractAll();
        result.modify = pdf.allowModifyAll();
        result.pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
    } catch (const std::exception &) {
    }
    return result;
}
} // namespace

TEST(PdfWriter, EncryptsWithThePasswordAndAllowsPrintingOnly)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    writeImagePdf(twoPages(dir), target, QStringLiteral("abcd1234"));
    const Opened withPassword = openPdf(target, "abcd1234");
    ASSERT_TRUE(withPassword.ok);
    EXPECT_TRUE(withPassword.encrypted);
    EXPECT_EQ(withPassword.pages, 2u);
    EXPECT_FALSE(openPdf(target, "wrongpass").ok);

    const QString open = dir.filePath(QStringLiteral("open.pdf"));
    // An empty password does not mean a plain file: it opens without asking, yet is still
    // encrypted so that it can carry the permissions checked below.
    writeImagePdf(twoPages(dir), open, QString());
    const Opened noPassword = openPdf(open, "");
    ASSERT_TRUE(noPassword.ok);
    EXPECT_TRUE(noPassword.encrypted);
    EXPECT_TRUE(noPassword.printHigh);
    EXPECT_FALSE(noPassword.extract);
    EXPECT_FALSE(noPassword.modify);
}

TEST(PdfWriter, FailureLeavesNoPartialFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    std::vector<PdfPageImage> pages = twoPages(dir);
    // The bad page comes last, after two good ones, so the failure has to be harmless even when
    // part of the work could already be done.
    pages.push_back({dir.filePath(QStringLiteral("missing.png")), QSizeF(210, 297)});
    EXPECT_THROW(writeImagePdf(pages, target, QString()), Exception);
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("out.pdf.*")}, QDir::Files).size(), 0);
}
