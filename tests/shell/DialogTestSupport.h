#pragma once

#include "Clock.h"
#include "DialogBase.h"
#include "DmPage.h"
#include "Fonts.h"
#include "KitTextFit.h"
#include "QStringPrinting.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TAXVar.h"
#include "TempTree.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Records what would have been opened in the desktop's viewer.
class FakeOpener final : public plat::ShellOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

class FixedClock final : public plat::Clock
{
public:
    explicit FixedClock(QDateTime when) : m_when(std::move(when)) { plat::setClock(this); }
    ~FixedClock() override { plat::setClock(nullptr); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
    QDateTime now() const override { return m_when; }
    quint32 tickCount() const override { return 1000; }

private:
    QDateTime m_when;
};

// The program's folders and globals in a temporary tree, as start-up sets them, and a fake
// viewer; everything is put back afterwards.
class DialogEnv
{
public:
    DialogEnv()
    {
        plat::installFontSubstitutions();
        m_saved = {TaxYear, SystemID, TempDir, ExeDir, FilingPeriodEnd, SystemTitle};
        TaxYear = QStringLiteral("114");
        SystemID = QStringLiteral("k01");
        TempDir = tree.parentDir() + QStringLiteral("/Temp/");
        ExeDir = tree.programDir() + QStringLiteral("/");
        FilingPeriodEnd = QStringLiteral("1150601");
        SystemTitle = QStringLiteral("營利事業投資人明細及分配盈餘媒體申報審核系統");
        plat::setRegistryValue(QStringLiteral("Software\\Krov\\Zel"), QStringLiteral("VUploadPath"),
                               uploadRoot());
        if (!dmAllPages)
            m_dm = std::make_unique<TdmAllPages>();
        dmAllPages->FMainBAN = QStringLiteral("12345675");
        dmAllPages->TxtExt = QStringLiteral(".K01");
        plat::setShellOpener(&opener);
    }
    ~DialogEnv()
    {
        plat::setShellOpener(nullptr);
        dmAllPages->FMainBAN.clear();
        dmAllPages->TxtExt.clear();
        m_dm.reset();
        plat::setRegistryValue(QStringLiteral("Software\\Krov\\Zel"), QStringLiteral("VUploadPath"),
                               QString());
        TaxYear = m_saved[0];
        SystemID = m_saved[1];
        TempDir = m_saved[2];
        ExeDir = m_saved[3];
        FilingPeriodEnd = m_saved[4];
        SystemTitle = m_saved[5];
    }
    DialogEnv(const DialogEnv &) = delete;
    DialogEnv &operator=(const DialogEnv &) = delete;

    QString uploadRoot() const { return tree.parentDir() + QStringLiteral("/UpLoad/"); }

    TempTree tree;
    FakeOpener opener;
    FixedClock clock{QDateTime(QDate(2026, 5, 20), QTime(10, 0))};

private:
    QStringList m_saved;
    std::unique_ptr<TdmAllPages> m_dm;
};

// Types the text into the widget key by key, Chinese and full-width characters included (which
// QTest::keyClicks cannot send).
inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key =
            c.unicode() < 0x80 && c.isLetterOrNumber() ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Runs the dialog's own modal loop with the steps queued on it (never hangs); its result.
inline int ExecWith(QObject *dialog, const std::function<void()> &steps)
{
    auto *d = qobject_cast<plat::DialogBase *>(dialog);
    if (!d) {
        ADD_FAILURE() << "not a dialog";
        return -1;
    }
    QTimer::singleShot(0, d, steps);
    QTimer::singleShot(10000, d, [d] { d->setModalResult(plat::mrAbort); });
    return d->exec();
}

// Saves what the window shows as <name>.png in the build folder and returns it.
inline QImage SaveWindowPng(QWidget *window, const QString &name)
{
    const QImage image = window->grab().toImage();
    QDir().mkpath(QStringLiteral(K01_DIALOG_PNG_DIR));
    image.save(QStringLiteral(K01_DIALOG_PNG_DIR "/") + name + QStringLiteral(".png"), "PNG");
    return image;
}

// Whether the picture shows something: several colours, none of which covers nearly all of it.
inline bool ShowsSomething(const QImage &image)
{
    if (image.isNull() || image.width() < 10 || image.height() < 10)
        return false;
    QHash<QRgb, int> counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2) {
        for (int x = 0; x < rgb.width(); x += 2)
            ++counts[rgb.pixel(x, y)];
    }
    int total = 0, most = 0;
    for (int n : counts) {
        total += n;
        most = std::max(most, n);
    }
    return counts.size() >= 8 && most < total * 97 / 100;
}
