/*
 * Prints the error list, from stored lines or a text box, to a PDF in a folder per tax year. Both
 * printErrLst overloads give PrintRemembered a small function that sets one of two file-level
 * variables; the report's band event reads them, and ReportToPdf then writes the prepared report.
 * These variables and the report object serve one export at a time: ReportRelease empties them and
 * deletes the report on return as well as on an exception.
 */
#include "RptVeriErrLst.h"

#include "Exceptions.h"
#include "LongText.h"
#include "PdfExport.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerifyFileInfo.h"
#include "WinGraphics.h"

#include "KitColors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>

#include <memory>

TQRVeriErrLst *QRVeriErrLst = nullptr;

namespace {

// The lines of the error window, read by the report as it lays out and draws its pages.
class TErrorLinesSource final : public plat::ReportLineSource
{
public:
    explicit TErrorLinesSource(std::shared_ptr<const TTextLines> lines) : FLines(std::move(lines)) {}
    qsizetype lineCount() const override { return FLines->Count(); }
    void readLines(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const override
    {
        FLines->ForEach(from, to, f);
    }

private:
    std::shared_ptr<const TTextLines> FLines;
};

// What the next export prints: the lines of the error window, or the text of a text box.
std::shared_ptr<const plat::ReportLineSource> g_errLines;
// QPointer becomes null by itself when the text box is destroyed, and the band event then skips
// it.
QPointer<QPlainTextEdit> g_errData;

QFont PixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// Makes one folder level when it is missing.
void MakeFolderLevel(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    // mkdir makes a single level and fails when the parent is missing, so callers go from the
    // outer folder inwards. The folder is open to its owner only.
    if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw Exception(plat::format(QStringLiteral("無法產生目錄:%s"), {folder}));
}

// Frees the report object whatever happens to the export.
struct ReportRelease
{
    ~ReportRelease()
    {
        FreeVeriErrLstReport();
        // Without these two resets the next export could still find the text of this one.
        g_errData.clear();
        g_errLines.reset();
    }
};

} // namespace

TQRVeriErrLst::TQRVeriErrLst()
{
    title = QStringLiteral("審核異常清單");
    paper = QPageSize::A4;
    orientation = QPageLayout::Portrait;
    marginsMm = QMarginsF(10, 10, 10, 10);
    printIfEmpty = true;

    // A4 less the 10 mm margins leaves 190 x 277 mm; the band's 276.0 and the text's width of
    // 189.4 stay just inside.
    QRSubDetail1 = addBand(QStringLiteral("QRSubDetail1"), 276.0);
    QRRTErrLst = QRSubDetail1->add<plat::ReportText>(QRectF(0, 0.3, 189.4, 276.0));
    QRRTErrLst->stretch = true;
    QRRTErrLst->font = PixelFont(QStringLiteral("標楷體"), 13);
    QRRTErrLst->color = Qt::black;
    QRRTErrLst->background = plat::toQColor(clWindow);
    QRSubDetail1->beforePrint = [this](plat::ReportBand &band, bool &printBand) {
        QRSubDetail1BeforePrint(band, printBand);
    };
}

TQRVeriErrLst::~TQRVeriErrLst() = default;

void TQRVeriErrLst::QRSubDetail1BeforePrint(plat::ReportBand &, bool &)
{
    QRRTErrLst->lines.clear();
    QRRTErrLst->source = g_errLines;
    // Blank lines are kept, so "a\n\nb" gives three lines.
    if (g_errData)
        QRRTErrLst->lines = g_errData->toPlainText().split(QLatin1Char('\n'));
}

void CreateVeriErrLstReport()
{
    if (!QRVeriErrLst)
        QRVeriErrLst = new TQRVeriErrLst();
}

void FreeVeriErrLstReport()
{
    delete QRVeriErrLst;
    QRVeriErrLst = nullptr;
}

QString ErrorListPdfFolder()
{
    const QString errLst = GetUploadPath() + QStringLiteral("ErrLst/");
    MakeFolderLevel(errLst);
    // A separator inside TaxYear becomes "_", so it cannot add a folder level: "114" gives
    // ".../ErrLst/114/".
    const QString year = errLst + FileNamePart(TaxYear) + QStringLiteral("/");
    MakeFolderLevel(year);
    return year;
}

namespace {
bool PrintRemembered(const std::function<void()> &remember)
{
    // Declared first, so that it also cleans up when making the folder throws.
    ReportRelease release;
    const QString folder = ErrorListPdfFolder();
    CreateVeriErrLstReport();
    QCoreApplication::processEvents();
    // Has to come before prepare(), since the band event takes its text from what is remembered
    // here.
    remember();
    try {
        QRVeriErrLst->prepare();
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("產製PDF失敗:") + e.message());
    }
    const QString fileName = folder + FileNamePart(CurrentMainBAN()) + QStringLiteral("-錯誤清單.pdf");
    return ReportToPdf(*QRVeriErrLst, fileName, QString(), 1);
}
} // namespace

bool printErrLst(std::shared_ptr<const TTextLines> ErrData)
{
    return PrintRemembered([&ErrData] {
        // With a null ErrData nothing is remembered and the band gets no line source.
        if (ErrData)
            g_errLines = std::make_shared<TErrorLinesSource>(std::move(ErrData));
    });
}

bool printErrLst(QPlainTextEdit *ErrData)
{
    return PrintRemembered([ErrData] { g_errData = ErrData; });
}
