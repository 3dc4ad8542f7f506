/*
 * Sets up the surroundings the filing tests run in, so that time, address, system text, browser
 * calls, settings and folders have known values. Constructing FilingEnvironment installs
 * process-wide overrides, then creates the data modules that work under them; its destructor takes
 * both down in the opposite order. Because that state belongs to the process, two environments
 * alive at once would overwrite each other. The static pointAt functions direct the filing host
 * setting to a loopback server or a bare port. The free functions provide payload bytes, a PIN
 * dialog answer and a compact view of a recorded request.
 */
#pragma once

#include "AppPaths.h"
#include "Clock.h"
#include "LocalAddress.h"
#include "OsInfo.h"
#include "PinEntry.h"
#include "QuendraMessages.h"
#include "ScriptedPresenter.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TAXCardSecurityClientLib.h"
#include "TAXCom.h"
#include "TAXVar.h"
#include "TempTree.h"
#include "TfmInputPIN.h"
#include "dmUpLoad.h"

#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

// 2025-05-17 10:30:05 local time, for the seals.
class FixedClock final : public plat::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2025, 5, 17), QTime(10, 30, 5)); }
    // The tick count stands still, so an interval measured with it comes out as zero.
    quint32 tickCount() const override { return 4242; }
};

class RecordingOpener final : public plat::ShellOpener
{
public:
    // Returns true so that the caller goes on as if a browser had opened; tests read the address
    // from opened.
    bool openUrl(const QUrl &url) override
    {
        opened.push_back(url.toString());
        return true;
    }
    std::vector<QString> opened;
};

inline const QString kFilerBan = QStringLiteral("04595257");
// Taken from a range reserved for documentation, so it cannot be confused with the machine's real
// address.
inline const QString kClientIp = QStringLiteral("192.0.2.10");
inline const QString kOsText = QStringLiteral("Debian GNU/Linux 12 (bookworm)");

// The program as the filing road needs it: its folder tree, the message catalogue, both data
// modules, a fixed clock, address and system text, and a scripted presenter.
class FilingEnvironment
{
public:
    FilingEnvironment()
    {
        // The overrides go in before the modules are created, so whatever a module reads during
        // construction already has the test value.
        plat::setClock(&m_clock);
        plat::setLocalIpAddressOverride(kClientIp);
        plat::setOsDescriptionOverride(plat::OsDescription{
            kOsText, QStringLiteral("Linux"), QStringLiteral("6.1.0"), QStringLiteral("x86_64")});
        plat::setShellOpener(&opener);
        // receiptFolder() builds on this same UpLoad folder; change both together.
        plat::setRegistryValue(QStringLiteral("Software\\Krov\\Zel"), QStringLiteral("VUploadPath"),
                               tree.parentDir() + QStringLiteral("/UpLoad/"));
        TaxVersion = QStringLiteral("1.00");
        TaxVerDate = QStringLiteral("1140501");
        com = std::make_unique<TdmTAXCom>();
        com->MsgManager->LoadFromCSVFile(QStringLiteral(K01_RESOURCES_DIR "/k01_messages.csv"));
        MessageCatalog = com->MsgManager;
        upload = std::make_unique<TdmUploadCtrls>();
        // Reply and certificate state is global, so it is cleared here and again in the destructor
        // to keep one test's results out of the next.
        ClearReplyGlobals();
        CertResetState();
    }
    ~FilingEnvironment()
    {
        // The modules go explicitly and first. Left to member destruction, they would outlive
        // m_clock, which is declared last, while the global clock pointer still referred to it.
        upload.reset();
        com.reset();
        ClearReplyGlobals();
        CertResetState();
        plat::setShellOpener(nullptr);
        plat::setOsDescriptionOverride(std::nullopt);
        plat::setLocalIpAddressOverride(std::nullopt);
        plat::setClock(nullptr);
    }
    // The globals hold pointers to this object's clock and opener, and its destructor clears them,
    // so a second copy would pull them away from the first.
    FilingEnvironment(const FilingEnvironment &) = delete;
    FilingEnvironment &operator=(const FilingEnvironment &) = delete;

    // The filing host is the server, trusted through the test authority, with short limits.
    static void pointAt(const loopback::Server &server)
    {
        plat::setAppSetting(QStringLiteral("FilingHost"), server.baseUrl());
        plat::setAppSetting(QStringLiteral("HttpsCaBundle"), server.caFile());
        plat::setAppSetting(QStringLiteral("HttpsConnectTimeoutMs"), 3000);
        plat::setAppSetting(QStringLiteral("HttpsLowSpeedTime"), 3);
    }
    static void pointAtPort(int port)
    {
        // Changes the host alone; the authority file and the limits stay as they were last set.
        plat::setAppSetting(QStringLiteral("FilingHost"), QStringLiteral("https://127.0.0.1:%1").arg(port));
    }

    // The filing work copy in the program folder's Temp.
    QString writeFiling(const QByteArray &content) const
    {
        return tree.write(QStringLiteral("ZEL/K01/Temp/K01123.k01"), content);
    }
    QString receiptFolder() const { return tree.parentDir() + QStringLiteral("/UpLoad/Report/114/K01/"); }
    QStringList tempFiles() const
    {
        // Hidden files count too, so a leftover whose name starts with a dot is also listed.
        return QDir(tree.programDir() + QStringLiteral("/Temp")).entryList(QDir::Files | QDir::Hidden);
    }

    TempTree tree;
    ScriptedPresenter presenter;
    // Declared after presenter, so the scope ends before the presenter it refers to is destroyed.
    PresenterScope presenterScope{presenter};
    RecordingOpener opener;
    std::unique_ptr<TdmTAXCom> com;
    std::unique_ptr<TdmUploadCtrls> upload;

private:
    FixedClock m_clock;
};

// The same size and seed give the same bytes. Random content hardly shrinks under compression, so
// size also roughly sets how large an archive of it becomes.
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(generator.bounded(256));
    return out;
}

// Builds a handler that presses Cancel without running a modal loop and hands back the result the
// click left in the dialog. For another kind of dialog it records a failure and returns 0 instead
// of dereferencing null.
inline std::function<int(QObject *)> CancelPin()
{
    return [](QObject *object) {
        auto *dialog = qobject_cast<TfmInputPIN *>(object);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        dialog->findChild<QPushButton *>(QStringLiteral("btCancel"))->click();
        return dialog->result();
    };
}

// Field names of a recorded request, as one comma-separated text.
inline std::string FieldNames(const loopback::Request &r)
{
    // Fields named ban and seal give "ban,seal"; a request without fields gives an empty text.
    std::string out;
    for (const auto &name : r.fieldNames())
        out += (out.empty() ? "" : ",") + name;
    return out;
}
