/*
 * Builds one PDF from a list of prepared reports by way of page images on disk. RenderReportsToPdf
 * drives the sequence: it clears the target name, prepares the work folder, saves each page as a
 * picture, passes the pictures to ExportPagesToPdf and removes the folder again. Pictures and
 * report pages are matched by position alone, so both steps must walk the reports in the same
 * order. Failures travel as exceptions, and a private exception type marks those whose text
 * already carries the prefix. The folder path comes from the globals TempDir and SystemID, and the
 * replaceable target remover is shared by the whole process.
 */
#include "PdfExport.h"

#include "PassWdSetUp.h"

#include "AppPaths.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "PdfWriter.h"
#include "Presenter.h"
#include "Progress.h"
#include "ReportPages.h"
#include "ShellOpen.h"
#include "TAXFunSys.h"
#include "TAXVar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <exception>
#include <utility>

namespace {

constexpr double kPageImageScale = 3.0;

// A failure of the export, its text already complete.
class EPdfExportError final : public Exception
{
public:
    using Exception::Exception;
};

// Returning a reference lets SetPdfTargetRemover assign through it and removeTarget read the same
// object. As a function-local static it is constructed on first use, so it is ready even if set
// during static initialisation.
TPdfTargetRemover &targetRemover()
{
    static TPdfTargetRemover remover;
    return remover;
}

bool removeTarget(const QString &fileName)
{
    // An empty std::function tests false, so the file system's removal is the default until a
    // remover is set.
    if (const TPdfTargetRemover &remover = targetRemover())
        return remover(fileName);
    return QFile::remove(fileName);
}

// Whether anything stands under the name, a dangling link included.
bool targetPresent(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() || info.isSymLink();
}

// Deletes the old target, asking until that works or the user gives up.
bool ReplaceTarget(const QString &fileName)
{
    // The result is ignored on purpose of the loop below, which asks the disk instead: removing a
    // file that was never there fails, yet the name is free and no question appears.
    removeTarget(fileName);
    while (targetPresent(fileName)) {
        const QString text =
            QStringLiteral("無法存取以下這個檔案:\r\n") + fileName +
            QStringLiteral("\r\n提醒您！請先關閉前次開啟的PDF檔，關閉後再點選ok鍵，以利繼續作業。");
        if (!AskOkCancel(text))
            return false;
        removeTarget(fileName);
    }
    return true;
}

// Must be given the caught reference, so that the cast sees the real type. An own Exception gives
// its QString unchanged; any other text is bytes and is decoded with the local 8-bit encoding.
QString causeOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

// Runs inside the catch handlers of RenderReportsToPdf, where a second exception would replace the
// one being reported. Failures of the deletion therefore end here as debug output.
void RemoveWorkFolder(const QString &folder) noexcept
{
    try {
        if (QFileInfo(folder).isDir())
            DeleteDirFiles(folder, QStringLiteral("*.*"));
    } catch (...) {
        plat::debugOutput(folder + QStringLiteral("目錄刪除失敗！"));
    }
}

// Makes the work folder (one level: its parent, the hidden work folder, exists from start-up).
QString MakeWorkFolder()
{
    if (TempDir.isEmpty())
        throw Exception(QStringLiteral("未設定暫存目錄"));
    const QString folder = PdfWorkFolder();
    RemoveWorkFolder(folder); // what a broken run left there goes first
    // The folder may still stand, because RemoveWorkFolder swallows its failures, and mkdir fails
    // on an existing directory; hence the test first. The owner's execute right is what allows
    // entering the directory on Unix.
    if (!QFileInfo(folder).isDir() &&
        !QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw Exception(plat::format(QStringLiteral("無法產生目錄:%s"), {folder}));
    return folder;
}

// Draws every page of the reports into a PNG file of the folder; the files in page order.
QStringList RenderPageImages(const TReportList &reports, const QString &folder)
{
    QStringList images;
    QSet<QString> used;
    int running = 0;
    for (size_t r = 0; r < reports.size(); ++r) {
        const plat::Report &report = *reports[r];
        for (int page = 1; page <= report.pageCount(); ++page) {
            ++running;
            QString name = PageImageBaseName(int(r), page);
            // Index and page are joined without a separator: report 1 page 11 and report 11 page 1
            // both give "testPDF_000111". The second gets "_" and the running page number, which
            // is unique, so no picture overwrites another.
            if (used.contains(name)) // from ten reports on, two pages could share a name
                name += QStringLiteral("_") + QString::number(running);
            used.insert(name);
            const QString path = folder + name + QStringLiteral(".png");
            const QImage image =
                report.pageImage(page, kPageImageScale).convertToFormat(QImage::Format_RGB32);
            // Converting a null image gives a null image again, so this one test covers a page
            // that could not be drawn as well as a file that could not be written.
            if (image.isNull() || !image.save(path, "PNG"))
                throw Exception(plat::format(QStringLiteral("無法寫入頁面圖檔:%s"), {path}));
            // A picture of a page of filing data; the folder is owner-only too.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            images.append(path);
            plat::pumpEventsAfterStep();
        }
    }
    return images;
}

} // namespace

void SetPdfTargetRemover(TPdfTargetRemover remover)
{
    targetRemover() = std::move(remover);
}

QString PdfWorkFolder()
{
    // The closing slash is part of the contract: RenderPageImages appends file names directly.
    return AddTrailingBackslash(TempDir) + SystemID + QStringLiteral("PDF/");
}

QString PageImageBaseName(int reportIndex, int pageNo)
{
    return QStringLiteral("testPDF_000") + QString::number(reportIndex) + QString::number(pageNo);
}

// Also serves PaperTextSizeMm, which searches for the id whose name matches. A size listed here is
// thereby known in both directions; one that is not, such as A6, becomes "Custom".
QString PaperSizeName(QPageSize::PageSizeId PaperSize)
{
    switch (PaperSize) {
    case QPageSize::Letter:
        return QStringLiteral("Letter");
    case QPageSize::Tabloid:
        return QStringLiteral("Tabloid");
    case QPageSize::Ledger:
        return QStringLiteral("Ledger");
    case QPageSize::Legal:
        return QStringLiteral("Legal");
    case QPageSize::Statement:
        return QStringLiteral("Statement");
    case QPageSize::Executive:
        return QStringLiteral("Executive");
    case QPageSize::A3:
        return QStringLiteral("A3");
    case QPageSize::A4:
        return QStringLiteral("A4");
    case QPageSize::A5:
        return QStringLiteral("A5");
    case QPageSize::B4:
        return QStringLiteral("B4");
    case QPageSize::B5:
        return QStringLiteral("B5");
    case QPageSize::Folio:
        return QStringLiteral("Folio");
    case QPageSize::Quarto:
        return QStringLiteral("Quarto");
    case QPageSize::Note:
        return QStringLiteral("Note");
    default:
        return QStringLiteral("Custom");
    }
}

QString ReportPaperText(const plat::Report &report)
{
    QString text = PaperSizeName(report.paper);
    if (report.orientation == QPageLayout::Landscape)
        text += QStringLiteral(" Landscape");
    return text;
}

// "A4 Landscape" is split into the name "A4" and the turned flag; the search finds 210 x 297 mm
// and the transpose makes it 297 x 210. A name that matches no id keeps customMm, which is turned
// in the same way.
QSizeF PaperTextSizeMm(const QString &paperText, const QSizeF &customMm)
{
    static const QString landscape = QStringLiteral(" Landscape");
    const bool turned = paperText.endsWith(landscape);
    const QString name = turned ? paperText.left(paperText.size() - landscape.size()) : paperText;
    static const QString custom = PaperSizeName(QPageSize::Custom);
    QSizeF size = customMm;
    // "Custom" must skip the search, since every unnamed id also answers "Custom" and the first of
    // them would supply a wrong size.
    for (int id = 0; name != custom && id <= int(QPageSize::LastPageSize); ++id) {
        const auto pageId = QPageSize::PageSizeId(id);
        if (PaperSizeName(pageId) == name) {
            size = QPageSize(pageId).size(QPageSize::Millimeter);
            break;
        }
    }
    if (turned)
        size.transpose();
    return size;
}

bool ReportToPdf(const plat::Report &Printer, const QString &FileName, const QString &Password, int OpenAfter)
{
    return RenderReportsToPdf(TReportList{&Printer}, FileName, Password, OpenAfter);
}

bool RenderReportsToPdf(const TReportList &Reports, const QString &FileName, const QString &Password,
                        int OpenAfter)
{
    // Stands outside the try block: a cancel returns before the work folder is touched, and an
    // exception from here keeps its own text.
    if (!ReplaceTarget(FileName))
        return false;
    const QString folder = PdfWorkFolder();
    try {
        const QString made = MakeWorkFolder();
        const QStringList images = RenderPageImages(Reports, made);
        const bool written = ExportPagesToPdf(Reports, images, FileName, Password, OpenAfter);
        RemoveWorkFolder(folder);
        return written;
    } catch (const EPdfExportError &) {
        // This handler has to come before the general one, which would put the prefix in front of
        // the text a second time.
        RemoveWorkFolder(folder);
        throw;
    } catch (const std::exception &e) {
        RemoveWorkFolder(folder);
        throw EPdfExportError(QStringLiteral("產製PDF失敗:") + causeOf(e));
    } catch (...) {
        RemoveWorkFolder(folder);
        throw;
    }
}

bool ExportPagesToPdf(const TReportList &Reports, const QStringList &PageImages, const QString &FileName,
                      const QString &Password, int OpenAfter)
{
    try {
        std::vector<plat::PdfPageImage> pages;
        for (const plat::Report *report : Reports) {
            // A paper without a name of its own keeps the report's size.
            const QSizeF ownMm = report->paper == QPageSize::Custom
                                     ? report->customSizeMm
                                     : QPageSize(report->paper).size(QPageSize::Millimeter);
            // An A6 report has the text "Custom", so its 105 x 148 mm arrives through ownMm
            // instead of being looked up by name.
            const QSizeF sizeMm = PaperTextSizeMm(ReportPaperText(*report), ownMm);
            for (int page = 1; page <= report->pageCount(); ++page) {
                // The number of pages collected so far is the index of the next picture across all
                // reports. After a first report of two pages, page 1 of the second takes index 2,
                // the third picture. Too few pictures raise an error; surplus ones are ignored.
                const qsizetype index = qsizetype(pages.size());
                if (index >= PageImages.size())
                    throw Exception(plat::format(QStringLiteral("缺少第%d頁的圖檔"), {qint64(index + 1)}));
                pages.push_back({PageImages.at(index), sizeMm});
            }
        }
        try {
            plat::writeImagePdf(pages, FileName, Password);
        } catch (const std::exception &e) {
            // The writer's own cause goes to the debug output only; the user's message names the
            // file, and the outer handler adds the prefix.
            plat::debugOutput(causeOf(e));
            throw Exception(QStringLiteral("無法產製PDF檔案:") + FileName);
        }
        // Catches a writer that returned without an exception but left no regular file.
        if (!QFileInfo(FileName).isFile())
            throw Exception(QStringLiteral("無法產製PDF檔案:") + FileName);
        if (OpenAfter == 1)
            plat::shellOpener().openUrl(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()));
    } catch (const std::exception &e) {
        throw EPdfExportError(QStringLiteral("產製PDF失敗:") + causeOf(e));
    }
    return true;
}

QString AskPdfPassword(const QString &DefaultPassword)
{
    TfrmPassWdSetUp dialog(nullptr);
    dialog.DefaultPassword = DefaultPassword;
    // Result is read however the dialog ends, so an earlier value must be gone before it is shown.
    dialog.ClearResult();
    plat::presenter().execDialog(&dialog);
    return dialog.Result();
}
