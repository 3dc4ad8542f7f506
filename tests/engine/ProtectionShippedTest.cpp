/*
 * Decrypts two data files that ship with the program and compares them byte for byte with the
 * plain tables in the resource directory. A comparison alone would accept a badly formed table if
 * both sides agreed, so the rows are then checked for their form. Build macros supply both
 * directories.
 */
#include "Encrypts.h"
#include "ProtectionSettings.h"
#include "ProtectionTestSupport.h"

#include <QTemporaryDir>

using namespace prot;

namespace {
// Works from file to file: tax type, password and both names must be set before Decrypt. The
// result is read into memory before the temporary directory is removed on return.
QByteArray decipherShipped(const char *name)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    TEncrypt e;
    e.SetTax(TTaxType::JAF);
    e.SetPW(TProtectionSettings::ShippedFilePassword());
    e.SetFileSource(QStringLiteral(K01_SHIPPED_FILES_DIR "/") + QString::fromLatin1(name));
    e.SetFileDestination(dir.filePath(QStringLiteral("plain.csv")));
    e.Decrypt();
    return readWholeFile(dir.filePath(QStringLiteral("plain.csv")));
}

QByteArray resource(const char *name)
{
    return readWholeFile(QStringLiteral(K01_RESOURCES_DIR "/") + QString::fromLatin1(name));
}
} // namespace

TEST(ShippedFiles, K01DatDeciphersToTheCatalogue)
{
    const QByteArray csv = resource("k01_messages.csv");
    // An empty table would leave the row loop with nothing to check.
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(decipherShipped("k01.dat"), csv);
    // Every row is "ID","text", the catalogue's own written form.
    for (const QByteArray &row : csv.split('\n')) {
        // The newline after the last row leaves an empty piece when split.
        if (row.isEmpty())
            continue;
        // A row such as "A1","text" has exactly one quote-comma-quote. A carriage return before
        // the newline would fail the endsWith check.
        EXPECT_TRUE(row.startsWith('"') && row.endsWith('"') && row.count("\",\"") == 1) << row.constData();
    }
}

TEST(ShippedFiles, TaxAddDatDeciphersToTheSampleTable)
{
    const QByteArray csv = resource("TaxAdd_sample.csv");
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(decipherShipped("TaxAdd.dat"), csv);
    // Office code (3), name (24), address (44), branch (20), R_05 (5); NL stays empty.
    const int widths[] = {3, 24, 44, 20, 5};
    for (const QByteArray &row : csv.split('\n')) {
        if (row.isEmpty())
            continue;
        // Decoded first, so that widths count characters and not UTF-8 bytes. Cells are unquoted:
        // a comma inside a name would make seven cells and fail the count.
        const QStringList cells = QString::fromUtf8(row).split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 6) << row.constData();
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(cells[i].size(), widths[i]) << row.constData();
        // The code must fill its width exactly; for the other cells the width is an upper limit.
        EXPECT_EQ(cells[0].size(), 3);
        EXPECT_TRUE(cells[5].isEmpty());
    }
}
