#pragma once

// Small K01 files for the records data module, the error list and the content rules:
// lines built from their values, written as a work copy and loaded as the verify road does.

#include "DmPage.h"
#include "K01Verification.h"
#include "QStringPrinting.h"
#include "ScriptedPresenter.h"
#include "StructFile.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace k01test {

inline const QString Ban = QStringLiteral("04595257"); // passes its check digits
inline QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}
inline const QString B13 = Sp(13);
inline const QChar CR(13);

// "ban|A000000|..." with the 11 values of card 00.
inline QString Card00(const QString &ban = Ban)
{
    return ban + QStringLiteral("|A000000|永豐精密科技股份有限公司|A|03|1|1|財務部|王志明|林雅婷|02-23456789|"
                                "臺北市|02-23456790");
}

// Card 01: A_01 to A_12, then A_15, A_16, A_17, A_18.
struct Card01Values
{
    QStringList amounts = {QStringLiteral("1000"), QStringLiteral("1000"), QStringLiteral("0"),
                           QStringLiteral("0"),    QStringLiteral("0"),    QStringLiteral("0"),
                           QStringLiteral("0"),    QStringLiteral("0"),    QStringLiteral("0"),
                           QStringLiteral("0"),    QStringLiteral("0"),    QStringLiteral("0")};
    QString a15 = QStringLiteral("N");
    QString a16, a17;
    QString a18 = QStringLiteral("114");
    QString ban = Ban;
};
inline QString Card01(const Card01Values &v = {})
{
    return QStringList{v.ban, QStringLiteral("0000000")}.join(QLatin1Char('|')) + QLatin1Char('|') +
           v.amounts.join(QLatin1Char('|')) + QLatin1Char('|') +
           QStringList{v.a15, v.a16, v.a17, v.a18}.join(QLatin1Char('|'));
}

inline QString Card02(const QString &approved = QStringLiteral("1130315"),
                      const QString &finish = QStringLiteral("1141231"))
{
    return Ban + QStringLiteral("|0000001|廠房擴建計畫|") + approved +
           QStringLiteral("|經授字第11300012345號|") + finish;
}

// Card 03 in value order: name, A_02 id, A_03 note, A_04 birth year, then A_05, A_16, A_06,
// A_07, A_08 ... A_15, A_18, A_19, A_20, A_21, A_22, A_23, A_24.
struct Card03Values
{
    QString ban = Ban;
    QString serial = QStringLiteral("0000002");
    QString name = QStringLiteral("陳志明");
    QString a02 = QStringLiteral("A123456789");
    QString a03 = QStringLiteral("0");
    QString a04 = QStringLiteral("065");
    QString a05 = QStringLiteral("0"), a16 = QStringLiteral("0"), a06 = QStringLiteral("1000"),
            a07 = QStringLiteral("1000");
    QStringList a08to15 = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("0")};
    QString a18 = QStringLiteral("0"), a19 = QStringLiteral("0");
    QString a20, a21;
    QString a22 = QStringLiteral("100"), a23 = QStringLiteral("0"), a24 = QStringLiteral("0");
};
inline QString Card03(const Card03Values &v = {})
{
    QStringList values = {v.ban, v.serial, v.name, v.a02, v.a03, v.a04, v.a05, v.a16, v.a06, v.a07};
    values += v.a08to15;
    values += QStringList{v.a18, v.a19, v.a20, v.a21, v.a22, v.a23, v.a24};
    return values.join(QLatin1Char('|'));
}

// One records data module per test, with a scripted presenter that fails on any box.
class K01Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dm = std::make_unique<TdmAllPages>();
        ASSERT_EQ(dmAllPages, m_dm.get());
    }
    void TearDown() override { m_dm.reset(); }

    // Writes the lines as a K01 file (CR LF), prepares the work copy and loads it as the
    // verify road does. Returns the work copy's path.
    QString Load(const QStringList &lines, const QString &mainBan = Ban, bool prepare = true)
    {
        const QString path = m_dir.filePath(QStringLiteral("work%1").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString &line : lines)
            file.write(line.toUtf8() + "\r\n");
        file.close();
        ResetK01Load(*m_dm, mainBan);
        m_dm->TxtExt = K01TxtExt;
        if (prepare)
            AttachK01WorkCopy(*m_dm, path);
        else
            AttachK01RecordFile(*m_dm, path);
        m_dm->sfK01->Execute();
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TdmAllPages> m_dm;
    ScriptedPresenter m_presenter;
    PresenterScope m_scope{m_presenter};
    int m_files = 0;
};

} // namespace k01test
