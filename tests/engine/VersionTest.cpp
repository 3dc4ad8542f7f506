/*
 * Checks which file TVersionControl takes its version record from and what its numbers are when
 * there is none. Most tests get a control from loadedControl, which sets an optional name between
 * BeginLoading and EndLoading, and then compare the numbers. The last test counts reads through a
 * subclass instead. The expected values 1, 5, 114 and 523 are written out here, so a new program
 * version means changing them.
 */
#include "VerCtrls.h"

#include "AppPaths.h"
#include "TempTree.h"
#include "TextCompat.h"

#include <gtest/gtest.h>

namespace {

// With an empty fileName no name is set at all, so the control has to settle on the program's own
// file while loading. The control is handed to owner, which must outlive the returned pointer.
TVersionControl *loadedControl(TComponent &owner, const QString &fileName = QString())
{
    auto *control = new TVersionControl(&owner);
    control->BeginLoading();
    if (!fileName.isEmpty())
        control->SetFileName(fileName);
    control->EndLoading();
    return control;
}

TEST(VersionControl, LoadedWithoutNameReadsTheProgramsRecord)
{
    TComponent owner;
    const TVersionControl *v = loadedControl(owner);
    EXPECT_EQ(v->FileName(), plat::programFilePath());
    ASSERT_TRUE(v->HasVersionInfo());
    EXPECT_EQ(v->FileVersionMajor(), 1);
    EXPECT_EQ(v->FileVersionMinor(), 5);
    EXPECT_EQ(v->FileVersionRelease(), 114);
    EXPECT_EQ(v->FileVersionBuild(), 523);
    EXPECT_EQ(v->ProductVersionMajor(), 1);
    EXPECT_EQ(v->ProductVersionMinor(), 5);
    EXPECT_EQ(v->ProductVersionRelease(), 114);
    EXPECT_EQ(v->ProductVersionBuild(), 523);
}

// The texts start-up derives from the product version (TaxVersion, TaxVerDate) and that the
// version window and the error list show.
TEST(VersionControl, ProgramVersionTextsMatchTheReleasedOnes)
{
    TComponent owner;
    const TVersionControl *v = loadedControl(owner);
    // The precision in %.2d pads the minor number to two digits, so 1 and 5 give 1.05 and not 1.5.
    EXPECT_EQ(plat::format(QStringLiteral("%1d.%.2d"),
                           {qint64(v->ProductVersionMajor()), qint64(v->ProductVersionMinor())}),
              QStringLiteral("1.05"));
    // Release 114 already fills three digits, while build 523 is padded to 0523; joined without a
    // separator they give 1140523.
    EXPECT_EQ(plat::format(QStringLiteral("%.3d%.4d"),
                           {qint64(v->ProductVersionRelease()), qint64(v->ProductVersionBuild())}),
              QStringLiteral("1140523"));
}

TEST(VersionControl, ProgramFolderOverrideStillNamesTheProgram)
{
    TempTree tree;
    ASSERT_TRUE(tree.isValid());
    TComponent owner;
    const TVersionControl *v = loadedControl(owner);
    // The name now lies in the temporary program folder, yet the build number is still the
    // program's.
    EXPECT_TRUE(v->FileName().startsWith(tree.programDir()));
    EXPECT_EQ(v->FileVersionBuild(), 523);
}

TEST(VersionControl, AFileWithoutVersionRecordReadsZeroEverywhere)
{
    TempTree tree;
    ASSERT_TRUE(tree.isValid());
    // This file exists but holds no version record, which is a different case from the missing
    // file further down.
    const QString other = tree.write(QStringLiteral("ZEL/K01/Other.exe"), "MZ not a program of ours");
    TComponent owner;
    const TVersionControl *v = loadedControl(owner, other);
    EXPECT_FALSE(v->HasVersionInfo());
    for (int part : {v->FileVersionMajor(), v->FileVersionMinor(), v->FileVersionRelease(),
                     v->FileVersionBuild(), v->ProductVersionMajor(), v->ProductVersionMinor(),
                     v->ProductVersionRelease(), v->ProductVersionBuild()})
        EXPECT_EQ(part, 0);

    // No loading bracket here: the name is set directly, and a file that does not exist must also
    // read as zero.
    TVersionControl missing;
    missing.SetFileName(tree.programDir() + QStringLiteral("/NoSuchFile.exe"));
    EXPECT_EQ(missing.ProductVersionMajor(), 0);
}

class CountingVersionControl final : public TVersionControl
{
public:
    // Counts the call and then passes it on, so the numbers are still read and can be checked
    // beside the count.
    void ResetVersionInfo() override
    {
        ++reads;
        TVersionControl::ResetVersionInfo();
    }
    int reads = 0;
};

TEST(VersionControl, SettingTheSameNameDoesNotReadAgain)
{
    CountingVersionControl v;
    v.SetFileName(plat::programFilePath());
    EXPECT_EQ(v.reads, 1);
    v.SetFileName(plat::programFilePath());
    EXPECT_EQ(v.reads, 1);
    EXPECT_EQ(v.FileVersionMinor(), 5);
    // A different name reads again even though nothing is there, and the old numbers must go: the
    // minor number drops from 5 to 0.
    v.SetFileName(QStringLiteral("/nonexistent/other"));
    EXPECT_EQ(v.reads, 2);
    EXPECT_EQ(v.FileVersionMinor(), 0);
}

} // namespace
