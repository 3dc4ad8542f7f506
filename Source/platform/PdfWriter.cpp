/*
 * Turns page images into an encrypted PDF in three steps: drawPages renders the plain document,
 * encrypt passes it through qpdf, and writeImagePdf hands the result to writeFileSafely. Both
 * documents live in memory, so a failure while drawing or encrypting throws before the target file
 * is touched.
 */
#include "PdfWriter.h"

#include "Exceptions.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace plat {
namespace {

// The unencrypted document is built in memory only; nothing of it reaches the disk.
QByteArray drawPages(const std::vector<PdfPageImage> &pages)
{
    // Declared before writer and painter so that it outlives both, which write into it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(288);
    writer.setCreator(QStringLiteral("ZelVerify"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPageImage &page = pages[i];
        // Set before begin or newPage, because the size applies to the page started next.
        // ExactMatch keeps Qt from snapping to a similar standard size.
        writer.setPageSize(
            QPageSize(page.pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        // begin opens the first page itself, so three images take one begin and two newPage calls.
        if (i == 0) {
            if (!painter.begin(&writer))
                throw Exception(QStringLiteral("無法開始寫入PDF檔"));
            painter.setRenderHint(QPainter::LosslessImageRendering);
        } else if (!writer.newPage()) {
            throw Exception(QStringLiteral("無法新增PDF頁面"));
        }
        const QImage image(page.imagePath);
        if (image.isNull())
            throw Exception(QStringLiteral("無法讀取頁面圖檔: %1").arg(page.imagePath));
        // The image is stretched to the page without keeping its proportions. At 288 dpi a page
        // 210 mm wide is about 2381 units across.
        painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
    }
    // The end of the document is written here; the buffer is complete only afterwards.
    if (!painter.end())
        throw Exception(QStringLiteral("無法完成PDF檔"));
    return buffer.data();
}

// The encrypted document, made in memory: qpdf writes no file of its own. Any warning of
// qpdf means the output may be damaged and counts as a failure.
QByteArray encrypt(const QByteArray &plain, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report.pdf", plain.constData(), size_t(plain.size()));
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The six false values withhold accessibility, extraction, assembly, annotation, form
        // filling and other changes; the final true encrypts the metadata too.
        writer.setR6EncryptionParameters(pw.constData(), pw.constData(), false, false, false, false, false,
                                         false, qpdf_r3p_full, true);
        writer.write();
        // Asked after write, because qpdf can still meet damage while writing. Suppressing
        // warnings only stops their printing; they are collected all the same.
        if (pdf.anyWarnings()) {
            const std::vector<QPDFExc> warnings = pdf.getWarnings();
            throw Exception(
                QStringLiteral("PDF加密失敗: %1").arg(QString::fromLocal8Bit(warnings.front().what())));
        }
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        if (!out || out->getSize() == 0)
            throw Exception(QStringLiteral("PDF加密失敗: 沒有輸出"));
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const Exception &) {
        // These already carry their final text; the handler below is for errors from the
        // libraries.
        throw;
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("PDF加密失敗: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

void writeImagePdf(const std::vector<PdfPageImage> &pages, const QString &fileName, const QString &password)
{
    if (pages.empty())
        throw Exception(QStringLiteral("沒有可輸出的頁面"));
    writeFileSafely(fileName, encrypt(drawPages(pages), password));
}

} // namespace plat
