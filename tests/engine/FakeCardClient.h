#pragma once

#include "CardClient.h"
#include "Exceptions.h"

#include <QString>

#include <memory>
#include <stdexcept>

// A scripted certificate-card client: what the card answers is set by the test, and every
// object it hands out is counted so that a test can see that all were released.
class FakeCardClient final : public plat::CardClient
{
public:
    qint32 checkStatus = 0;
    qint32 verifyStatus = 0;
    QString info = QStringLiteral("04595257");
    QString goodPin = QStringLiteral("1234");
    qint32 wrongPinStatus = plat::cardstatus::PinIncorrect;
    QString clientMessage = QStringLiteral("Unknown Error Message");
    bool throwOnCreate = false;
    bool throwInCheck = false;
    bool dataEvenOnFailure = true; // a client that hands out data with a failed status

    int liveObjects = 0;
    int messageCalls = 0;
    int signCalls = 0;
    QString lastSignedText;

    std::unique_ptr<plat::CardSigner> createSigner() override
    {
        creating();
        return std::make_unique<Signer>(*this);
    }
    std::unique_ptr<plat::CardCertTool> createCertTool() override
    {
        creating();
        return std::make_unique<CertTool>(*this);
    }
    std::unique_ptr<plat::CardMessages> createMessages() override
    {
        creating();
        return std::make_unique<Messages>(*this);
    }

private:
    void creating()
    {
        if (throwOnCreate)
            throw Exception(QStringLiteral("no card client"));
    }

    struct Counted
    {
        explicit Counted(FakeCardClient &c) : client(c) { ++client.liveObjects; }
        ~Counted() { --client.liveObjects; }
        FakeCardClient &client;
    };

    struct Signer final : plat::CardSigner, Counted
    {
        using Counted::Counted;
        QString data;
        QString result;
        qint32 checkCard() override
        {
            if (client.throwInCheck)
                throw std::runtime_error("reader vanished");
            return client.checkStatus;
        }
        QByteArray certificate() override { return QByteArrayLiteral("CERT"); }
        void setData(const QString &text) override { data = text; }
        qint32 sign(const QString &pin) override
        {
            ++client.signCalls;
            client.lastSignedText = data;
            if (client.checkStatus != 0) {
                result = client.dataEvenOnFailure ? QStringLiteral("STALE") : QString();
                return client.checkStatus;
            }
            if (pin != client.goodPin) {
                result = client.dataEvenOnFailure ? QStringLiteral("STALE") : QString();
                return client.wrongPinStatus;
            }
            result = QStringLiteral("SIGNED:") + data;
            return 0;
        }
        QString signedData() override { return result; }
    };

    struct CertTool final : plat::CardCertTool, Counted
    {
        using Counted::Counted;
        bool verified = false;
        qint32 verifyCertificate(const QByteArray &der) override
        {
            verified = der == "CERT" && client.verifyStatus == 0;
            return client.verifyStatus;
        }
        // Like a careless client: the information is there whatever the verification said.
        QString certificateInfo() override { return client.info; }
    };

    struct Messages final : plat::CardMessages, Counted
    {
        using Counted::Counted;
        int language = 0;
        void setLanguage(int l) override { language = l; }
        QString message(qint32) override
        {
            ++client.messageCalls;
            return client.clientMessage;
        }
    };
};

// Installs a card client for the scope.
class CardClientScope
{
public:
    explicit CardClientScope(plat::CardClient &client) { plat::setCardClient(&client); }
    ~CardClientScope() { plat::setCardClient(nullptr); }
    CardClientScope(const CardClientScope &) = delete;
    CardClientScope &operator=(const CardClientScope &) = delete;
};
