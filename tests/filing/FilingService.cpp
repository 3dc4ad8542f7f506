/*
 * Plays the filing service on a loopback server. Queries get a prepared text; upload pieces are
 * decoded and collected in m_pieces until the last number arrives, then finish joins and unpacks
 * them into m_received and the receipt reply goes out. The handlers and received() share this
 * state under m_mutex.
 */
#include "FilingService.h"

#include "Base64.h"
#include "ZLIBArchive.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

FilingService::FilingService(loopback::Options options) : server(options)
{
    queryReply = reply(0, "查詢成功", "1140515 102959", {{"orgntp", "1"}, {"updserial", "U20250515001"}});
    receiptReply = reply(0, "上傳成功", "1140515 103000",
                         {{"datayr", "114"},
                          {"org", "A01"},
                          {"pfn", "1140000123"},
                          {"corporation", "測試股份有限公司"},
                          {"securityid", "S9X8"},
                          {"flgtms", "1"}});
    // The text is read at each request, so a test can replace queryReply after construction.
    server.on("POST", "/zel/k01Query", [this](const loopback::Request &) {
        std::lock_guard lock(m_mutex);
        return loopback::Reply::text(queryReply);
    });
    server.on("POST", "/zel/k01Upload", [this](const loopback::Request &r) { return onUpload(r); });
}

// Message, names and values go into the XML as they are, so callers must pass text without markup
// characters such as & or <.
std::string FilingService::reply(int code, const std::string &msg, const std::string &date,
                                 const std::vector<std::pair<std::string, std::string>> &data)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TAX><Code>" + std::to_string(code) +
                      "</Code><Msg>" + msg + "</Msg><Date>" + date + "</Date><DataList>";
    for (const auto &[name, value] : data)
        out += "<Data Name=\"" + name + "\">" + value + "</Data>\n";
    return out + "</DataList></TAX>";
}

std::vector<loopback::Request> FilingService::queries() const
{
    std::vector<loopback::Request> out;
    for (const auto &r : server.requests())
        if (r.path == "/zel/k01Query")
            out.push_back(r);
    return out;
}

std::vector<loopback::Request> FilingService::uploads() const
{
    std::vector<loopback::Request> out;
    for (const auto &r : server.requests())
        if (r.path == "/zel/k01Upload")
            out.push_back(r);
    return out;
}

FilingService::Received FilingService::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

loopback::Reply FilingService::onUpload(const loopback::Request &request)
{
    const bool split = request.field("isSplitFile") == "Y";
    // A missing number counts as 0, the value pieceOverride sees for an unsplit upload.
    const int splitNo = std::stoi(request.field("splitNo").empty() ? "0" : request.field("splitNo"));
    const int total = split ? std::stoi(request.field("splitTotal")) : 1;
    // Called before the lock is taken, so an override may itself call received(). A piece it
    // answers is not stored.
    if (pieceOverride) {
        loopback::Reply own = pieceOverride(splitNo, request);
        if (!own.body.empty())
            return own;
    }
    std::string seal = request.field("seal");
    // Searching backwards from position 0 can match just at the start, so this is a prefix test; a
    // seal without the prefix is decoded unchanged.
    if (!sealPrefix.empty() && seal.rfind(sealPrefix, 0) == 0)
        seal.erase(0, sealPrefix.size());
    QByteArray bytes;
    try {
        bytes = TBase64::Decode(QString::fromStdString(seal));
    } catch (...) {
        // Pieces stored earlier stay, so the sender can repeat this one.
        return loopback::Reply::text(reply(9, "seal", "", {}));
    }
    std::lock_guard lock(m_mutex);
    // Piece 1 begins a new upload and drops what an interrupted one left behind.
    if (!split || splitNo == 1)
        m_pieces.clear();
    // A repeated number replaces the earlier piece instead of adding to it.
    m_pieces[split ? splitNo : 1] = bytes;
    // With a total of 3, pieces 1 and 2 get a plain OK and piece 3 goes on to finish. The number
    // decides, not how many pieces have arrived.
    if (split && splitNo < total)
        return loopback::Reply::text(reply(0, "OK", "", {}));
    // Runs with m_mutex held; finish must not lock it again, as std::mutex is not recursive.
    finish(m_pieces);
    return loopback::Reply::text(receiptReply);
}

void FilingService::finish(const std::map<int, QByteArray> &pieces)
{
    Received r;
    // The map runs by piece number, so the archive is joined in order even if pieces came out of
    // order.
    for (const auto &[no, bytes] : pieces) {
        r.archive += bytes;
        r.pieceSizes.push_back(bytes.size());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("joined.arc"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(r.archive) == r.archive.size()) {
        // Closing writes out buffered bytes before the reader opens the file by its path.
        file.close();
        try {
            TZLBArchive reader;
            if (reader.OpenArchive(path)) {
                r.entryCount = reader.FileCount();
                if (r.entryCount > 0) {
                    r.entryName = reader.GetFileItem(0).Name();
                    QBuffer out(&r.content);
                    out.open(QIODevice::WriteOnly);
                    reader.ExtractStreamByIndex(&out, 0);
                }
                reader.CloseArchive();
                r.complete = true;
            }
        } catch (const std::exception &e) {
            r.error = QString::fromUtf8(e.what());
        }
    }
    // Stored after a failure too, so a test sees the joined bytes and piece sizes with complete
    // still false.
    m_received = r;
}
