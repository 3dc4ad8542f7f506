/*
 * Plays the tax authority's end of a filing in tests, answering the query and upload routes of a
 * loopback server and unpacking what it is sent. An upload's seal is decoded to bytes and kept by
 * piece number; the last piece makes finish join them, and Unpack then checks the archive trailer,
 * the entry table and the first entry. A seal that cannot be decoded is refused in the reply,
 * while a bad archive still gets the receipt and shows only in the result of received(). One mutex
 * covers the pieces and that result, since handlers and the test both reach them.
 */
#include "FilingService.h"

#include <QList>
#include <QtEndian>

#include <zlib.h>

#include <optional>

// The service reads what it receives as the tax authority would, with its own means: Qt's
// Base64 and zlib itself, never the program's readers, so an upload is checked against the
// formats and not against the code that wrote it.
namespace {

constexpr qsizetype kSealLine = 76;
constexpr qsizetype kTrailerSize = 36;
constexpr qsizetype kRecordSize = 532;
// Together with the record size this bounds the table that Inflate allocates: at most 1000 * 532 =
// 532,000 bytes.
constexpr qint32 kMaxEntries = 1000;
// 64 MiB, checked before a body is inflated, so a wrong size field cannot ask for a huge buffer.
constexpr qint32 kMaxEntrySize = 64 << 20;

// The seal: Base64 in lines of 76 characters separated by CR LF.
std::optional<QByteArray> DecodeSeal(const std::string &seal, QString *why)
{
    // Splitting on LF leaves the CR at the end of each line but the last. 100 bytes make 136
    // Base64 characters, so the lines hold 76 plus CR, then 60.
    const QList<QByteArray> lines = QByteArray::fromStdString(seal).split('\n');
    QByteArray text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool last = i + 1 == lines.size();
        if (!last && !line.endsWith('\r')) {
            *why = QStringLiteral("line %1 ends without CR").arg(i + 1);
            return std::nullopt;
        }
        if (!last)
            line.chop(1);
        // Lines before the last must be full. The last may be shorter but not empty, which refuses
        // a trailing CR LF; only a wholly empty seal, a single empty line, passes and decodes to
        // no bytes.
        const bool fits =
            last ? line.size() <= kSealLine && (i == 0 || !line.isEmpty()) : line.size() == kSealLine;
        if (!fits) {
            *why = QStringLiteral("line %1 holds %2 characters").arg(i + 1).arg(line.size());
            return std::nullopt;
        }
        text += line;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the result again catches spellings the decoder may accept, such as QR==, which
    // stands for the same byte as QQ==.
    if (!decoded || decoded.decoded.toBase64() != text) {
        *why = QStringLiteral("the seal is no canonical Base64");
        return std::nullopt;
    }
    return decoded.decoded;
}

quint32 Crc(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Does no bounds check: the caller makes sure that four bytes exist at offset.
qint32 IntAt(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

// One zlib stream (RFC 1950, 32 KiB window) that fills data exactly and inflates to size bytes.
std::optional<QByteArray> Inflate(const QByteArray &data, qsizetype size, QString *why)
{
    if (data.size() < 2 || quint8(data[0]) != 0x78) {
        *why = QStringLiteral("no zlib stream with a window of 15 bits");
        return std::nullopt;
    }
    QByteArray out(size + 1, '\0'); // one byte more shows a stream that is too long
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
        *why = QStringLiteral("inflateInit2 failed");
        return std::nullopt;
    }
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // Z_FINISH expects the whole stream in one call. For size 532 the buffer has 533 bytes, so a
    // longer stream either fills the extra byte or does not reach Z_STREAM_END, and both are
    // refused below.
    const int rc = inflate(&z, Z_FINISH);
    const qsizetype produced = out.size() - qsizetype(z.avail_out);
    // Input left after the end of the stream means that foreign bytes follow it, so it counts as
    // an error too.
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || left != 0 || produced != size) {
        *why = QStringLiteral(
                   "a zlib stream of %1 bytes gives %2 bytes instead of %3 (inflate %4, %5 bytes left)")
                   .arg(data.size())
                   .arg(produced)
                   .arg(size)
                   .arg(rc)
                   .arg(left);
        return std::nullopt;
    }
    out.chop(1);
    return out;
}

// The entry table: raw records or one zlib stream of them.
std::optional<QByteArray> EntryTable(const QByteArray &archive, QString *why)
{
    // Needs an archive of at least kTrailerSize bytes, which Unpack checks first. As read here,
    // the trailer holds the CRC at 0, the count at 4, a fixed 1 at 8, the table's stored size at
    // 12, its offset at 16, the compression flag at 20 and zeroes from 21 on.
    const QByteArray trailer = archive.right(kTrailerSize);
    const qint32 count = IntAt(trailer, 4), registrySize = IntAt(trailer, 12), tableAt = IntAt(trailer, 16);
    const char compressed = trailer[20];
    if (IntAt(trailer, 8) != 1 || count < 0 || count > kMaxEntries || tableAt < 0 ||
        tableAt > archive.size() - kTrailerSize || (compressed != 0 && compressed != 1) ||
        trailer.mid(21) != QByteArray(15, '\0')) {
        *why = QStringLiteral("a trailer out of shape: %1").arg(QString::fromLatin1(trailer.toHex()));
        return std::nullopt;
    }
    // The table must reach exactly to the trailer; two raw entries therefore need 2 * 532 = 1064
    // bytes here.
    const QByteArray stored = archive.mid(tableAt, archive.size() - kTrailerSize - tableAt);
    if (compressed == 0) {
        if (registrySize != 0 || stored.size() != count * kRecordSize) {
            *why =
                QStringLiteral("a raw entry table of %1 bytes for %2 entries").arg(stored.size()).arg(count);
            return std::nullopt;
        }
        return stored;
    }
    if (registrySize != stored.size()) {
        *why = QStringLiteral("RegistrySize %1 for a table of %2 bytes").arg(registrySize).arg(stored.size());
        return std::nullopt;
    }
    return Inflate(stored, count * kRecordSize, why);
}

// The entry a record describes: its name and its body, checked against sizes and CRC.
std::optional<QByteArray> EntryBody(const QByteArray &archive, const QByteArray &record, QString *name,
                                    QString *why)
{
    const int nameLength = quint8(record[0]);
    // The table's offset is also where the bodies end. EntryTable has already checked that it lies
    // within the archive, so this must run after it.
    const qint32 bodiesEnd = IntAt(archive, archive.size() - kTrailerSize + 16);
    const qint32 osize = IntAt(record, 512), csize = IntAt(record, 516), start = IntAt(record, 520);
    // A name of 12 bytes leaves 499 bytes, 13 to 511, that must be zero, as must the last two of
    // the record.
    const char status = record[528], level = record[529];
    // The writer zeroes the record first; without saved paths the path stays zero.
    const QByteArray zeroes = record.mid(1 + nameLength, 511 - nameLength) + record.mid(530);
    // The end is tested by subtraction because start + csize could overflow; with both sides known
    // not to be negative, bodiesEnd - csize cannot.
    if (zeroes.count('\0') != zeroes.size() || osize < 0 || osize > kMaxEntrySize || csize < 0 || start < 0 ||
        start > bodiesEnd - csize) {
        *why = QStringLiteral("an entry record out of shape: %1").arg(QString::fromLatin1(record.toHex()));
        return std::nullopt;
    }
    // Entry names are in the ANSI code page; the tests' names are ASCII.
    *name = QString::fromLatin1(record.mid(1, nameLength));
    const QByteArray stored = archive.mid(start, csize);
    // Stays empty when Inflate fails or the status, level and sizes do not agree; why is then
    // already set, and the CRC check is skipped.
    std::optional<QByteArray> body;
    if (status == 1 && level == 0 && csize == osize)
        body = stored;
    else if (status == 0 && level == 2 && csize < osize) // compressed at the default level
        body = Inflate(stored, osize, why);
    else
        *why = QStringLiteral("status %1, level %2, %3 of %4 bytes")
                   .arg(int(status))
                   .arg(int(level))
                   .arg(csize)
                   .arg(osize);
    // The CRC is that of the content after inflating, not of the stored bytes.
    if (body && Crc(*body) != quint32(IntAt(record, 524))) {
        *why = QStringLiteral("the entry's CRC does not match its content");
        return std::nullopt;
    }
    return body;
}

// Unpacks the joined archive into r; the reason when it cannot.
QString Unpack(FilingService::Received &r)
{
    const QByteArray &archive = r.archive;
    if (archive.size() < kTrailerSize)
        return QStringLiteral("an archive of %1 bytes has no trailer").arg(archive.size());
    // Covers everything before the trailer, bodies and table alike, and comes before any offset is
    // used.
    if (Crc(archive.left(archive.size() - kTrailerSize)) !=
        quint32(IntAt(archive, archive.size() - kTrailerSize)))
        return QStringLiteral("the trailer's CRC does not match the archive");
    QString why;
    const std::optional<QByteArray> table = EntryTable(archive, &why);
    if (!table)
        return why;
    r.entryCount = int(table->size() / kRecordSize);
    // An archive with no entries is valid: name and content stay empty and no error is returned.
    if (r.entryCount == 0)
        return {};
    // Only the first entry is unpacked; entryCount tells a test whether there were more.
    const std::optional<QByteArray> body = EntryBody(archive, table->left(kRecordSize), &r.entryName, &why);
    if (!body)
        return why;
    r.content = *body;
    return {};
}

} // namespace

// The handlers capture this, so the object must stay in place as long as the server can call them.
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
    server.on("POST", "/zel/k01Query", [this](const loopback::Request &) {
        std::lock_guard lock(m_mutex);
        return loopback::Reply::text(queryReply);
    });
    server.on("POST", "/zel/k01Upload", [this](const loopback::Request &r) { return onUpload(r); });
}

// Texts go into the XML unescaped, so callers pass values without markup characters.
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

// Returns a copy taken under the lock, so a later upload does not change what the caller holds.
FilingService::Received FilingService::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

loopback::Reply FilingService::onUpload(const loopback::Request &request)
{
    const bool split = request.field("isSplitFile") == "Y";
    const int splitNo = std::stoi(request.field("splitNo").empty() ? "0" : request.field("splitNo"));
    const int total = split ? std::stoi(request.field("splitTotal")) : 1;
    // Lets a test answer a piece itself; an empty body means to go on as usual. A piece answered
    // this way is not stored. The call is made before the mutex is taken.
    if (pieceOverride) {
        loopback::Reply own = pieceOverride(splitNo, request);
        if (!own.body.empty())
            return own;
    }
    std::string seal = request.field("seal");
    if (!sealPrefix.empty() && seal.rfind(sealPrefix, 0) == 0)
        seal.erase(0, sealPrefix.size());
    QString why;
    const std::optional<QByteArray> bytes = DecodeSeal(seal, &why);
    if (!bytes)
        return loopback::Reply::text(reply(9, "seal: " + why.toStdString(), "", {}));
    std::lock_guard lock(m_mutex);
    // An unsplit upload or a piece 1 starts a new filing and drops what an earlier one left.
    if (!split || splitNo == 1)
        m_pieces.clear();
    // A piece sent again replaces the one with its number instead of being added twice.
    m_pieces[split ? splitNo : 1] = *bytes;
    // With splitTotal 3, pieces 1 and 2 get a plain OK, and piece 3 goes on to finish and the
    // receipt.
    if (split && splitNo < total)
        return loopback::Reply::text(reply(0, "OK", "", {}));
    finish(m_pieces);
    return loopback::Reply::text(receiptReply);
}

// Called with m_mutex held. The map iterates by ascending piece number, so the archive is joined
// in that order whatever the order of arrival.
void FilingService::finish(const std::map<int, QByteArray> &pieces)
{
    Received r;
    for (const auto &[no, bytes] : pieces) {
        r.archive += bytes;
        r.pieceSizes.push_back(bytes.size());
    }
    r.error = Unpack(r);
    r.complete = r.error.isEmpty();
    // Replaces the earlier result as a whole, failed or not, so no field of a previous upload
    // remains.
    m_received = r;
}
