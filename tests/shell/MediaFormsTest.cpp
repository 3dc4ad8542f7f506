/*
 * Checks the two printed forms that go with a filing, an outer label and a delivery slip, from the
 * texts they take out of the loaded cards to the PDF pages they end up as. The fixture builds a
 * temporary program folder holding the tax office table, points the program's globals at it and
 * publishes a print window before a test loads its cards. SetHeading fills a form; prepare then
 * fits the fonts and makes the pages, so page counts and images are read after it. The globals
 * outlive a test, so teardown puts them back.
 */
#include "K01Fixture.h"

#include "DataParsing.h"
#include "Fonts.h"
#include "TempTree.h"

#include "Exceptions.h"
#include "PdfExport.h"
#include "RadioGroup.h"
#include "RptP03A4.h"
#include "RptP04A4.h"
#include "TAXVar.h"
#include "TestHelpers.h"
#include "TextCompat.h"
#include "VerifyPrint.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace k01test;

namespace {

// The fields of a card 00 record that the tests vary, with defaults that make a complete card. A
// test changes the ones it is about; LoadCards({}) takes them all as they stand. County and agency
// together give the office key, here A03.
struct Card00Values
{
    QString name = u("永豐精密科技股份有限公司");
    QString county = u("A"), agency = u("03"), dataKind = u("1"), labelKind = u("1");
    QString room = u("財務部"), person = u("王志明"), op = u("林雅婷"), tel = u("02-23456789");
    QString addr = u("臺北市"), fax = u("02-23456790");
};

// Joins the values in the order of the record's fields. There are 13 of them and a reader finds
// them by position, the data kind sixth and the label kind seventh, so an empty value must still
// keep its place between the bars.
QString Card00Line(const Card00Values &v)
{
    return QStringList{Ban,    u("A000000"), v.name, v.county, v.agency, v.dataKind, v.labelKind,
                       v.room, v.person,     v.op,   v.tel,    v.addr,   v.fax}
        .join(QLatin1Char('|'));
}

// Counts the pixels of the image that are not white.
// The program's folders and globals the forms and the PDF export use.
struct FormEnv
{
    // The folders come from the member tree, which is already built when this body runs.
    FormEnv()
    {
        plat::installFontSubstitutions();
        // The destructor restores by position, so the order here and the indexes 0 to 3 there must
        // change together.
        saved = {TaxYear, SystemID, TempDir, ExeDir};
        TaxYear = QStringLiteral("114");
        SystemID = QStringLiteral("k01");
        TempDir = tree.parentDir() + QStringLiteral("/Temp/");
        ExeDir = tree.programDir() + QStringLiteral("/");
    }
    // This body runs before the members are destroyed, so the globals stop naming the temporary
    // folders while those still exist.
    ~FormEnv()
    {
        TaxYear = saved[0];
        SystemID = saved[1];
        TempDir = saved[2];
        ExeDir = saved[3];
    }
    TempTree tree;
    QStringList saved;
};

// Counts the pixels darker than grey 200 of 255, so the paper and the palest edges of smoothed
// text stay out: a pixel of grey 199 counts, one of 200 does not.
int InkedPixels(const QImage &image)
{
    int inked = 0;
    // In this format a pixel is one 32-bit QRgb, which the cast of each scan line relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(line[x]) < 200)
                ++inked;
    }
    return inked;
}

// Gives each test the temporary folders, the office table and a print window. The environment is
// an optional and the window a pointer so that both can be made after the base set-up and dropped
// before the base teardown.
class MediaForms : public K01Test
{
protected:
    void SetUp() override
    {
        K01Test::SetUp();
        m_env.emplace();
        // If the copy fails, SetUp ends here and gtest skips the test body. TearDown still runs,
        // and resetting a window that was not yet made does nothing.
        ASSERT_TRUE(QFile::copy(QStringLiteral(K01_SHIPPED_FILES_DIR "/TaxAdd.dat"),
                                m_env->tree.programDir() + u("/TaxAdd.dat")));
        // The outer label takes the case type from the program's print window.
        m_window = std::make_unique<TVerifyPrinter>(nullptr);
        VerifyPrinter = m_window.get();
    }
    void TearDown() override
    {
        // Undoes SetUp backwards. The global is cleared first so that it does not point at a
        // deleted window, and the environment goes after the window so that the window is still
        // destroyed with the test's globals in place.
        VerifyPrinter = nullptr;
        m_window.reset();
        m_env.reset();
        K01Test::TearDown();
    }
    void LoadCards(const Card00Values &card00) { Load({Card00Line(card00), Card01(), Card03()}); }
    // Lists files alone, not subfolders, so that comparing two lists shows whether a step left a
    // file in the program folder.
    QStringList ProgramDirEntries() const
    {
        return QDir(m_env->tree.programDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // Chooses by index as the user would in the radio group: 0 ticks the label's qrl1, 1 its qrl2.
    void SetCaseType(int caseType) { m_window->rgCaseType->SetItemIndex(caseType); }

    std::optional<FormEnv> m_env;
    std::unique_ptr<TVerifyPrinter> m_window;
};

TEST_F(MediaForms, SlipMarksFollowTheDataKindAndTheLabelKind)
{
    struct Case
    {
        const char *dataKind, *labelKind, *tp1, *tp2, *mk1, *mk2;
    };
    // Kind 1 marks the first of a pair, kind 2 the second, and other values neither. The fourth
    // row repeats the first so that the blank row after it starts from set marks and proves that
    // they are taken away again.
    const Case cases[] = {
        {"1", "1", "●原始資料", "○更正後資料", "■", "□"}, {"2", "2", "○原始資料", "●更正後資料", "□", "■"},
        {"3", "0", "○原始資料", "○更正後資料", "□", "□"}, {"1", "1", "●原始資料", "○更正後資料", "■", "□"},
        {" ", "", "○原始資料", "○更正後資料", "□", "□"}, // after a full mark: plain again
    };
    TQRP04A4 slip; // one form filled again and again, as the print window keeps it
    for (const Case &c : cases) {
        Card00Values v;
        v.dataKind = u(c.dataKind);
        v.labelKind = u(c.labelKind);
        LoadCards(v);
        slip.SetHeading(m_dm->srPage13C0, true, u("投資人明細"), u("1"), u("114"));
        SCOPED_TRACE(c.dataKind);
        EXPECT_EQ(slip.qulDataTP1->text, u(c.tp1));
        EXPECT_EQ(slip.qulDataTP2->text, u(c.tp2));
        EXPECT_EQ(slip.qrlLableMK1->text, u(c.mk1));
        EXPECT_EQ(slip.qrlLableMK2->text, u(c.mk2));
    }
}

TEST_F(MediaForms, SlipCarriesCardZeroTheOfficeAndTheArguments)
{
    LoadCards({});
    TQRP04A4 slip;
    // Taken after the cards are loaded, so that a difference can come from SetHeading alone.
    const QStringList before = ProgramDirEntries();
    slip.SetHeading(m_dm->srPage13C0, true, u("營利事業投資人明細"), u("25"), u("114"));
    EXPECT_EQ(ProgramDirEntries(), before); // no deciphered table beside TaxAdd.dat
    EXPECT_FALSE(QFile::exists(m_env->tree.programDir() + u("/TmpTaxAdd.dat")));
    EXPECT_FALSE(m_dm->mpTaxAdd->Active());

    // The values as the record gives them, padded to their field widths.
    EXPECT_EQ(slip.qrlAddr->text.size(), 50);
    EXPECT_EQ(slip.qrlBAN->text, Ban);
    EXPECT_EQ(plat::trim(slip.qrlBusinessName->text), u("永豐精密科技股份有限公司"));
    EXPECT_EQ(slip.qrlTaxArea->text, u("範例北區國稅局範例丙稽徵所")); // key A03
    EXPECT_EQ(plat::trim(slip.qrlRoom->text), u("財務部"));
    EXPECT_EQ(plat::trim(slip.qrlRecvName->text), u("王志明"));
    EXPECT_EQ(plat::trim(slip.qrlOP->text), u("林雅婷"));
    EXPECT_EQ(plat::trim(slip.qrlTel->text), u("02-23456789"));
    EXPECT_EQ(plat::trim(slip.qrlAddr->text), u("臺北市"));
    EXPECT_EQ(plat::trim(slip.qrlFax->text), u("02-23456790"));
    EXPECT_EQ(slip.qlLOSN->text, QString());
    EXPECT_EQ(slip.qrlRpTitle->text, u("營利事業投資人明細"));
    EXPECT_EQ(slip.qrlYR->text, u("114"));
    EXPECT_EQ(slip.qrlDataCnt->text, u("25"));
    EXPECT_EQ(slip.QRLabel38->text, u("共計 1 片 25 件"));
    EXPECT_EQ(slip.title, u("媒體檔案遞送單"));
}

// The key is the county letter and the first two characters of the agency code: A with 0377 gives
// A03, the same office as A with 03. A key that is not in the table gives an empty name, while a
// missing table raises EStreamError.
TEST_F(MediaForms, TaxOfficeKeysAndMissingTable)
{
    EXPECT_EQ(TaxOfficeName(u("B"), u("02")), u("範例中區國稅局範例戊稽徵所"));
    EXPECT_EQ(TaxOfficeName(u("A"), u("0377")), u("範例北區國稅局範例丙稽徵所")); // first two only
    EXPECT_EQ(TaxOfficeName(u("Z"), u("99")), QString());
    EXPECT_EQ(TaxOfficeName(u("A"), u("0")), QString()); // short agency code: key "A0"
    EXPECT_FALSE(m_dm->mpTaxAdd->Active());

    QFile::remove(m_env->tree.programDir() + u("/TaxAdd.dat"));
    LoadCards({});
    TQRP04A4 slip;
    EXPECT_THROW(slip.SetHeading(m_dm->srPage13C0, true, u("x"), u("1"), u("114")), EStreamError);
    EXPECT_FALSE(m_dm->mpTaxAdd->Active());
    // The table was the one file in the folder, so an empty list shows that the failed call left
    // nothing behind.
    EXPECT_TRUE(ProgramDirEntries().isEmpty());
}

TEST_F(MediaForms, WithoutCardZeroOnlyTheNumberTitleYearAndCountPrint)
{
    LoadCards({});
    TQRP04A4 slip;
    // Fills the slip from a full card first, so that the empty labels checked below show old texts
    // being cleared and not just a new form's blanks.
    slip.SetHeading(m_dm->srPage13C0, true, u("a"), u("9"), u("113"));
    QFile::remove(m_env->tree.programDir() + u("/TaxAdd.dat")); // not needed without card 00
    Load({Card01(), Card03()});
    slip.SetHeading(m_dm->srPage13C1, false, u("投資人明細"), u("1"), u("114"));
    EXPECT_EQ(slip.qrlBAN->text, Ban);
    EXPECT_EQ(slip.qrlRpTitle->text, u("投資人明細"));
    EXPECT_EQ(slip.qrlYR->text, u("114"));
    EXPECT_EQ(slip.qrlDataCnt->text, u("1"));
    for (plat::ReportLabel *label : {slip.qrlBusinessName, slip.qrlTaxArea, slip.qrlRoom, slip.qrlRecvName,
                                     slip.qrlOP, slip.qrlTel, slip.qrlAddr, slip.qrlFax})
        EXPECT_EQ(label->text, QString());
    EXPECT_EQ(slip.qulDataTP1->text, u("○原始資料"));
    EXPECT_EQ(slip.qrlLableMK1->text, u("□"));
}

// The Print handlers choose 10, 8 or 6 points by the length of the text. Each table holds the last
// length of one size and the first of the next, so a limit moved by one character fails.
TEST_F(MediaForms, SlipFontsFitTheLengthInCharacters)
{
    struct Case
    {
        int length;
        int points;
    };
    const auto text = [](int n) { return QString(n, QChar(0x6E2C)); }; // "測"
    TQRP04A4 slip;
    // The handler trims the name before it measures: 33 characters with three blanks around them
    // make 36, yet they still get 10 points.
    const Case names[] = {{33, 10}, {34, 8}, {52, 8}, {53, 6}};
    for (const Case &c : names) {
        QString value = u("  ") + text(c.length) + u(" ");
        slip.qrlBusinessNamePrint(value);
        EXPECT_EQ(value, text(c.length));
        EXPECT_EQ(slip.qrlBusinessName->font.pointSize(), c.points) << c.length;
    }
    // The address is measured untrimmed. For 37 the text is 36 ideographs and a blank; without the
    // blank it would be 36 long and stay at 10 points.
    const Case addresses[] = {{36, 10}, {37, 8}, {55, 8}, {56, 6}};
    for (const Case &c : addresses) {
        QString value = text(c.length - 1) + u(" "); // the blank counts and stays
        slip.qrlAddrPrint(value);
        EXPECT_EQ(value, text(c.length - 1) + u(" "));
        EXPECT_EQ(slip.qrlAddr->font.pointSize(), c.points) << c.length;
    }
    const Case others[] = {{20, 10}, {21, 8}, {30, 8}, {31, 6}};
    for (const Case &c : others) {
        QString room = text(c.length), person = text(c.length);
        slip.qrlRoomPrint(room);
        slip.qrlRecvNamePrint(person);
        EXPECT_EQ(slip.qrlRoom->font.pointSize(), c.points) << c.length;
        EXPECT_EQ(slip.qrlRecvName->font.pointSize(), c.points) << c.length;
    }
    const Case ops[] = {{30, 10}, {31, 8}, {42, 8}, {43, 6}};
    for (const Case &c : ops) {
        QString value = text(c.length);
        slip.qrlOPPrint(value);
        EXPECT_EQ(slip.qrlOP->font.pointSize(), c.points) << c.length;
    }
    // Characters, not UTF-16 units: 33 characters outside the basic plane still fit 10 pt.
    QString wide;
    // Each of these characters takes two UTF-16 units, so the string has 66 units. Measured by
    // units it would pass 52 and get 6 points.
    for (int i = 0; i < 33; ++i)
        wide += QString::fromUcs4(U"\U00020000", 1);
    slip.qrlBusinessNamePrint(wide);
    EXPECT_EQ(slip.qrlBusinessName->font.pointSize(), 10);

    // The fitting runs when the report is prepared.
    Card00Values v;
    // Between its blanks the name has 40 characters, which lies in the 34 to 52 range and so gives
    // 8 points after trimming.
    v.name = u(" ") + text(40) + u(" ");
    LoadCards(v);
    slip.SetHeading(m_dm->srPage13C0, true, u("x"), u("1"), u("114"));
    slip.prepare();
    EXPECT_EQ(slip.qrlBusinessName->text, text(40));
    EXPECT_EQ(slip.qrlBusinessName->font.pointSize(), 8);
}

TEST_F(MediaForms, OuterLabelTicksTheCaseTypeAndLeavesTheYearBlank)
{
    LoadCards({});
    TQRP03A4 label;
    EXPECT_EQ(label.title, u("媒體外標籤"));
    // The label reads the case type while SetHeading runs, so the choice has to be made before
    // each call.
    SetCaseType(0);
    label.SetHeading(m_dm->srPage13C1, true);
    EXPECT_EQ(label.qrlBAN->text, Ban);
    EXPECT_TRUE(label.qrlBusinessName->text.isEmpty());
    EXPECT_TRUE(label.qrl1->visible);
    EXPECT_FALSE(label.qrl2->visible);
    SetCaseType(1);
    label.SetHeading(m_dm->srPage13C1, false);
    EXPECT_FALSE(label.qrl1->visible);
    EXPECT_TRUE(label.qrl2->visible);
    label.prepare();
    // The year is filled in from TaxYear but its label is hidden, so the text alone would not show
    // that the printed year stays blank.
    EXPECT_EQ(label.QRLabYR->text, u("114"));
    EXPECT_FALSE(label.QRLabYR->visible);
    EXPECT_EQ(label.pageCount(), 1);
}

TEST_F(MediaForms, PagesAreDrawnAndExportedTogetherAsOnePdf)
{
    LoadCards({});
    TQRP03A4 label;
    TQRP04A4 slip;
    label.SetHeading(m_dm->srPage13C1, true);
    slip.SetHeading(m_dm->srPage13C0, true, u("營利事業投資人明細"), u("1"), u("114"));
    label.prepare();
    slip.prepare();
    ASSERT_EQ(label.pageCount(), 1);
    ASSERT_EQ(slip.pageCount(), 1);
    EXPECT_EQ(label.paperSizeName(), u("A4"));

    // The page images are also written to disk for looking at; nothing in this test removes them.
    QDir().mkpath(QStringLiteral(K01_FORM_PNG_DIR));
    const QImage labelPage = label.pageImage(1, 2.0);
    const QImage slipPage = slip.pageImage(1, 2.0);
    EXPECT_TRUE(labelPage.save(QStringLiteral(K01_FORM_PNG_DIR "/RptP03A4.png")));
    EXPECT_TRUE(slipPage.save(QStringLiteral(K01_FORM_PNG_DIR "/RptP04A4.png")));
    EXPECT_GT(InkedPixels(labelPage), 2000);
    EXPECT_GT(InkedPixels(slipPage), 20000);
    // The slip's data land in the page: with the office emptied there is less ink.
    const int withOffice = InkedPixels(slipPage);
    slip.qrlTaxArea->text.clear();
    slip.prepare();
    EXPECT_LT(InkedPixels(slip.pageImage(1, 2.0)), withOffice);

    const QString target = m_env->tree.root() + u("/媒體.pdf");
    ASSERT_TRUE(RenderReportsToPdf({&label, &slip}, target, u("Secret12"), 0));
    QPDF pdf;
    pdf.processFile(QFile::encodeName(target).constData(), "Secret12");
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    for (QPDFPageObjectHelper &page : pages) {
        // PDF boxes are in points, 72 to the inch of 25.4 mm: an A4 width of about 595.3 points
        // gives 210 mm. Half a millimetre allows for rounding.
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        EXPECT_NEAR((box.urx - box.llx) / 72.0 * 25.4, 210.0, 0.5);
        EXPECT_NEAR((box.ury - box.lly) / 72.0 * 25.4, 297.0, 0.5);
        // Each page carries its content as a single picture.
        EXPECT_EQ(page.getImages().size(), 1u);
    }
}

} // namespace
