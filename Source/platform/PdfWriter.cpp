/*
 * Turns page images into an encrypted PDF: drawPages paints them into a memory buffer, encrypt
 * lets qpdf write the protected form to a side file, and writeImagePdf renames that file over the
 * target. The target is touched only by the rename, so a failure before it leaves an existing file
 * as it was. SideFile then removes what was written so far.
 */
#include "PdfWriter.h"

#include "Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>

namespace plat {
namespace {

// A unique file name beside target, removed again unless kept.
class SideFile
{
public:
    explicit SideFile(const QString &target, const char *tag)
    {
        // The pattern extends the full target path, so the side file lies in the same folder;
        // rename cannot cross file systems.
        QTemporaryFile probe(target + QStringLiteral(".") + QString::fromLatin1(tag) + QStringLiteral(".XXXXXX"));
        // The probe only reserves the name: its empty file has to stay for qpdf to write over.
        probe.setAutoRemove(false);
        if (!probe.open())
            throw Exception(QStringLiteral("無法建立暫存檔: %1").arg(probe.errorString()));
        m_path = probe.fileName();
    }
    ~SideFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;

    const QString &path() const { return m_path; }
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

// The unencrypted document is built in memory only; nothing of it reaches the disk.
QByteArray drawPages(const std::vector<PdfPageImage> &pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 288 dpi a page 210 mm wide measures about 2381 units (210 / 25.4 * 288).
    writer.setResolution(288);
    writer.setCreator(QStringLiteral("ZelVerify"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPageImage &page = pages[i];
        // Set before begin or newPage, since it applies to the page started next; pages can
        // therefore differ in size.
        writer.setPageSize(QPageSize(page.pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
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
        // Width and height are those of the current page, so the image is stretched to it whatever
        // its own proportions.
        painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
    }
    // The PDF in the buffer is complete only after end.
    if (!painter.end())
        throw Exception(QStringLiteral("無法完成PDF檔"));
    return buffer.data();
}

void encrypt(const QByteArray &plain, const QString &outPath, const QString &password)
{
    const QByteArray out = QFile::encodeName(outPath);
    const QByteArray pw = password.toUtf8();
    try {
        QPDF pdf;
        // The name only labels the input in qpdf's messages. The bytes are not copied, so plain
        // has to outlive pdf.
        pdf.processMemoryFile("report.pdf", plain.constData(), size_t(plain.size()));
        QPDFWriter writer(pdf, out.constData());
        // The six false values refuse accessibility, extraction, assembly, annotation, form
        // filling and other changes; the final true encrypts the metadata too.
        writer.setR6EncryptionParameters(pw.constData(), pw.constData(), false, false, false, false, false, false,
                                         qpdf_r3p_full, true);
        writer.write();
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("PDF加密失敗: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

void writeImagePdf(const std::vector<PdfPageImage> &pages, const QString &fileName, const QString &password)
{
    if (pages.empty())
        throw Exception(QStringLiteral("沒有可輸出的頁面"));
    const QString target = QFileInfo(fileName).absoluteFilePath();
    const QByteArray plain = drawPages(pages);
    SideFile sealed(target, "part");
    encrypt(plain, sealed.path(), password);
    if (std::rename(QFile::encodeName(sealed.path()).constData(), QFile::encodeName(target).constData()) != 0)
        throw Exception(QStringLiteral("無法寫入PDF檔: %1").arg(fileName));
    sealed.keep();
}

} // namespace plat
