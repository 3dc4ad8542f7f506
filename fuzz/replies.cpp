// The readers of the filing service's replies: the XML reply and its binding, the tag
// reply, the tag and data scanners, the HTTP components' handlers in every reply mode, and
// the receipt line and receipt file name made from a reply.
#include "FuzzSupport.h"

#include "QuendraMessages.h"
#include "ReceiptFiles.h"
#include "ServiceReplies.h"
#include "TAXFunSys.h"
#include "TAXVar.h"

namespace {
void loadCatalogue()
{
    static const bool loaded = [] {
        auto *catalogue = new TMessagesManager; // one for the whole run, as in the program
        catalogue->LoadFromCSVFile(QStringLiteral(K01_RESOURCES_DIR "/k01_messages.csv"));
        MessageCatalog = catalogue;
        return true;
    }();
    (void)loaded;
}

void readBinding(const IXMLTAXType &tax)
{
    (void)tax.Name();
    (void)tax.Version();
    (void)tax.VersionDate();
    (void)tax.Code();
    (void)tax.Msg();
    (void)tax.Date();
    const auto updates = tax.UpdateList();
    for (int i = 0, n = std::min(updates->Count(), 100); i <= n; ++i) {
        if (const auto item = updates->Items(i)) {
            (void)item->Name();
            (void)item->Version();
            (void)item->DownloadPath();
            (void)item->InstallPath();
            (void)item->Action();
            (void)item->CRC();
        }
    }
    const auto data = tax.DataList();
    for (int i = 0, n = std::min(data->Count(), 100); i <= n; ++i) {
        if (const auto item = data->Data(i)) {
            (void)item->Name();
            (void)item->Text();
        }
    }
    (void)data->FindByName(QStringLiteral("AcceptNo"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    loadCatalogue();
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    LoadXMLReply(reply);
    if (ReplyXML)
        readBinding(*ReplyXML);
    ParseTagReply(reply);
    (void)ExtractTagText(QStringLiteral("code>"), reply);
    (void)ExtractTagText(QStringLiteral("data"), reply);
    (void)GetXmlTagValue(reply, QStringLiteral("Code"));
    (void)GetXmlTagValue(reply, QString());
    (void)GetDataNameValue(reply, QStringLiteral("AcceptNo"));
    (void)GetDataNameValue(reply, QString());
    // What the service calls the business becomes part of a file name: never a path.
    const QString corporation = GetDataNameValue(reply, QStringLiteral("corporation"));
    for (const QString &name : {ReceiptFileName(QStringLiteral("04595257"), corporation),
                                ReceiptFileName(QStringLiteral("04595257"), reply)}) {
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('.')) || name.contains(QChar(0)) || name.toUtf8().size() > 255)
            __builtin_trap();
    }
    const QString line = ReceiptLine(QStringLiteral("04595257"), reply, QStringLiteral("3"));
    if (line.count(QLatin1Char('|')) != 9 || line.contains(QLatin1Char('\r')) ||
        line.contains(QLatin1Char('\n')))
        __builtin_trap(); // ten fields on one line
    for (int mode : {0, 1, 2}) {
        ReplyMode = mode;
        TakeReply(reply);
        TakeErrorReply(reply);
    }
    ClearReplyGlobals();
    return 0;
}
