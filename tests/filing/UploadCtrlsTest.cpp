#include "dmUpLoad.h"

#include "FakeCardClient.h"
#include "FilingTestSupport.h"
#include "UpLoadSteps.h"
#include "ZLIBArchive.h"

#include <QBuffer>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Expected seals are compared whole, so the code under test has to produce exactly this stamp
// while a FilingEnvironment is in place.
const QString kStamp = u"20250517103005"_s;

// Keeps order and duplicates, which a map would lose, so one EXPECT_EQ on the result also fails
// when a field moves or appears twice.
std::vector<std::pair<QString, QString>> Pairs(const TRequestParams &params)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto &f : params)
        out.emplace_back(f.name, f.value);
    return out;
}

// The seal expected from a login without a card: Base64 of the UTF-8 bytes in one line. Base64 is
// plain ASCII, so the Latin-1 conversion loses nothing.
QString Seal(const QString &source)
{
    return QString::fromLatin1(source.toUtf8().toBase64());
}

// Qt's Base64 of the bytes in lines of 76 characters separated by CR LF.
QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray text = data.toBase64();
    QByteArrayList lines;
    for (qsizetype at = 0; at < text.size(); at += 76)
        lines << text.mid(at, 76);
    return lines.join("\r\n");
}

// cardScope is built from card, so card has to stay declared before it. Members are destroyed in
// reverse order, which keeps the scope from outliving the client it refers to.
class InsertVarTest : public ::testing::Test
{
protected:
    FilingEnvironment env;
    FakeCardClient card;
    CardClientScope cardScope{card};
};

// Each login type gets the same password and agent number as arguments, so the expected rows show
// which ones are dropped: type 1 drops the agent, type 3 drops both.
TEST_F(InsertVarTest, TheQueryOfEachLogin)
{
    using P = std::vector<std::pair<QString, QString>>;
    auto common = [](const QString &type, const QString &agent, const QString &passwd) {
        return P{{u"ban"_s, kFilerBan},      {u"agentBan"_s, agent},    {u"certtp"_s, type},
                 {u"passwd"_s, passwd},      {u"version"_s, u"1.00"_s}, {u"versionDate"_s, u"1140501"_s},
                 {u"clientIp"_s, kClientIp}, {u"osTp"_s, kOsText}};
    };
    struct Case
    {
        QString type;
        QString agent; // expected agentBan
        QString passwd;
    } cases[] = {
        {u"1"_s, QString(), u"Abcd1234"_s}, {u"9"_s, u"12345675"_s, u"Abcd1234"_s}, {u"3"_s, {}, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        P expected = common(c.type, c.agent, c.passwd);
        expected.push_back({u"isNew"_s, u"Y"_s});
        expected.push_back({u"dataYr"_s, u"114"_s});
        // An empty agent still keeps its comma. Type 1 seals "114,04595257,,20250517103005", type
        // 9 seals "114,04595257,12345675,20250517103005".
        expected.push_back({u"seal"_s, Seal(u"114,04595257,"_s + c.agent + u',' + kStamp)});
        EXPECT_EQ(Pairs(env.upload->insertVar(1, u"K"_s, u"114"_s, kFilerBan, c.type, u"Abcd1234"_s,
                                              u"12345675"_s, QString())),
                  expected);
    }
}

TEST_F(InsertVarTest, TheUploadPartEndsWithTheFileFields)
{
    const auto params = Pairs(
        env.upload->insertVar(2, u"K"_s, u"114"_s, kFilerBan, u"1"_s, u"Abcd1234"_s, QString(), u"U&1=%2"_s));
    // Eight common fields, then the year and the four checked below. The check is fatal because
    // the lines after it index up to 12.
    ASSERT_EQ(params.size(), 13u);
    EXPECT_EQ(params[8], std::make_pair(u"dataYr"_s, u"114"_s));
    EXPECT_EQ(params[9], std::make_pair(u"updSerial"_s, u"U&1=%2"_s)); // one value, whatever it holds
    EXPECT_EQ(params[10], std::make_pair(u"fileNo"_s, u"1"_s));
    EXPECT_EQ(params[11], std::make_pair(u"fileTotal"_s, u"1"_s));
    EXPECT_EQ(params[12], std::make_pair(u"fileCd"_s, u"K01"_s));
    // The first argument picks the set of fields; a number other than the two used above gives an
    // empty list, not the common fields alone.
    EXPECT_TRUE(env.upload->insertVar(3, u"K"_s, u"114"_s, kFilerBan, u"1"_s, {}, {}, {}).empty());
    EXPECT_EQ(card.signCalls, 0);
}

// EnteredPin is filled beforehand, so no PIN dialog is queued. The password and agent arguments
// are dropped for a card, and the seal is the card's signature of the text in place of its Base64.
TEST_F(InsertVarTest, ACardQuerySignsWithThePinOfTheRun)
{
    EnteredPin = u"1234"_s;
    const auto params = Pairs(
        env.upload->insertVar(1, u"K"_s, u"114"_s, kFilerBan, u"2"_s, u"ignored"_s, u"ignored"_s, QString()));
    ASSERT_EQ(params.size(), 11u);
    EXPECT_EQ(params[1].second, QString()); // agentBan
    EXPECT_EQ(params[3].second, QString()); // passwd
    EXPECT_EQ(params[10].second, u"SIGNED:114,04595257,,"_s + kStamp);
}

// No PIN is set here, so the call has to open the dialog. The empty list is how a caller learns
// that signing did not happen.
TEST_F(InsertVarTest, ACardSignatureNotMadeGivesNoParameters)
{
    env.presenter.expectDialog(CancelPin());
    EXPECT_TRUE(env.upload->insertVar(1, u"K"_s, u"114"_s, kFilerBan, u"2"_s, {}, {}, {}).empty());
    EXPECT_TRUE(env.presenter.allAnswered());
}

// Each test has its own server, so request counts start at zero. A fatal failure in SetUp keeps
// the test body from running against a server that did not start.
class PostQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isValid());
        FilingEnvironment::pointAt(server);
        server.on("POST", "/echo", [](const loopback::Request &) { return loopback::Reply::text("<TAX/>"); });
    }
    FilingEnvironment env;
    loopback::Server server;
};

// The values hold characters that form encoding gives a meaning to: an unescaped "&c=2" would
// arrive as a second field c, and a value decoded once too often would turn "%41" into "A".
TEST_F(PostQueryTest, FieldsArriveInOrderAndEachValueStaysOneField)
{
    QString reply;
    PostQuery(server.url(u"/echo?"_s),
              TRequestParams{{u"a"_s, u"x+y/z=="_s}, {u"b"_s, u"1&c=2"_s}, {u"c"_s, u"%41 中\r\n"_s}},
              QString(), reply);
    EXPECT_EQ(reply, u"<TAX/>"_s);
    ASSERT_EQ(server.requestCount(), 1u);
    const loopback::Request r = server.requests()[0];
    EXPECT_EQ(r.path, "/echo");
    EXPECT_EQ(FieldNames(r), "a,b,c");
    EXPECT_EQ(r.field("a"), "x+y/z==");
    EXPECT_EQ(r.field("b"), "1&c=2");
    EXPECT_EQ(r.field("c"), "%41 中\r\n");
}

TEST_F(PostQueryTest, AnAddressWithItsParametersIsSplitAndPercentDecoded)
{
    QString reply;
    PostQuery(server.url(u"/echo?ban=1&seal=ab%2Bc+d==&x=a=b&v=%EF%BB%BF1"_s), QString(), reply);
    ASSERT_EQ(server.requestCount(), 1u);
    const loopback::Request r = server.requests()[0];
    EXPECT_EQ(FieldNames(r), "ban,seal,x,v");
    EXPECT_EQ(r.field("seal"), "ab+c+d==");
    EXPECT_EQ(r.field("x"), "a=b");
    EXPECT_EQ(r.field("v"), "\xEF\xBB\xBF"
                            "1"); // a leading U+FEFF stays
}

TEST_F(PostQueryTest, AFileGoesAsTheUploadFilePart)
{
    const QString file = env.tree.write(u"ZEL/K01/Temp/part.bin"_s, "DATA");
    QString reply;
    PostQuery(server.url(u"/echo"_s), TRequestParams{{u"a"_s, u"1"_s}}, file, reply);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto parts = server.requests()[0].parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "a");
    EXPECT_EQ(parts[1].name, "uploadFile");
    EXPECT_EQ(parts[1].content, "DATA");
}

// The reply is preset to "old" to show that a failure clears it. The body of a status 500 is
// dropped too, so callers can't mistake it for an answer.
TEST_F(PostQueryTest, AFailedRequestGivesAnEmptyReply)
{
    server.on("POST", "/fail",
              [](const loopback::Request &) { return loopback::Reply::withStatus(500, "<TAX/>"); });
    QString reply = u"old"_s;
    PostQuery(server.url(u"/fail"_s), TRequestParams{}, QString(), reply);
    EXPECT_EQ(reply, QString());
    reply = u"old"_s;
    PostQuery(u"https://127.0.0.1:%1/echo"_s.arg(loopback::closedPort()), TRequestParams{}, QString(), reply);
    EXPECT_EQ(reply, QString());
    PostQuery(u"http://127.0.0.1:1/echo"_s, TRequestParams{}, QString(), reply); // never plain http
    EXPECT_EQ(reply, QString());
}

TEST(Base64Routines, StreamsInLinesOf76FilesInOneLine)
{
    const QByteArray data = RandomBytes(200, 3);
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Base64EncodeStream(in, out);
    const QByteArray lines = out.data();
    EXPECT_EQ(lines, Base64Lines(data));
    EXPECT_EQ(lines.indexOf("\r\n"), 76);
    EXPECT_FALSE(lines.endsWith("\r\n"));
    QBuffer encoded;
    encoded.setData(lines);
    encoded.open(QIODevice::ReadOnly);
    QBuffer decoded;
    decoded.open(QIODevice::WriteOnly);
    Base64DecodeStream(encoded, decoded);
    EXPECT_EQ(decoded.data(), data);

    QString text;
    Base64EncodeText(u"統一編號"_s, text);
    QString back;
    Base64DecodeText(text, back);
    EXPECT_EQ(back, u"統一編號"_s);
}

// The third argument is 0 to encode and 1 to decode, the fourth says that the first argument is
// the text itself instead of a file name, and the fifth deletes the source. The result receives
// the destination name, or the decoded text when no destination is given.
TEST(Base64Routines, Base64FileWritesOneLineAndDeletesTheSourceWhenAsked)
{
    FilingEnvironment env;
    const QByteArray data = RandomBytes(300, 5);
    const QString source = env.tree.write(u"ZEL/K01/Temp/a.bin"_s, data);
    const QString dest = env.tree.programDir() + u"/Temp/a.txt"_s;
    QString result;
    Base64File(source, dest, 0, false, true, result);
    EXPECT_EQ(result, dest);
    EXPECT_EQ(readWholeFile(dest), data.toBase64() + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(source));
    const QString words = env.tree.write(u"ZEL/K01/Temp/w.txt"_s, u"統一編號"_s.toUtf8());
    // Overwrites the earlier destination, which the next call then decodes, so these calls depend
    // on their order.
    Base64File(words, dest, 0, false, false, result);
    EXPECT_TRUE(QFileInfo::exists(words));
    Base64File(dest, QString(), 1, false, false, result);
    EXPECT_EQ(result, u"統一編號"_s);
    Base64File(QString::fromLatin1(u"中文"_s.toUtf8().toBase64()), QString(), 1, true, false, result);
    EXPECT_EQ(result, u"中文"_s);
    result = u"untouched"_s;
    Base64File(source, QString(), 0, false, false, result); // the source is gone
    EXPECT_EQ(result, u"untouched"_s);
}

TEST(Base64Routines, Base64ConvertFileGivesTheLinesOfThePiece)
{
    FilingEnvironment env;
    const QString piece = env.tree.write(u"ZEL/K01/Temp/K01123.arc"_s, RandomBytes(1000, 9));
    const QString b64 = env.tree.programDir() + u"/Temp/K01123.b64"_s;
    QString text;
    Base64ConvertFile(piece, b64, 0, text);
    EXPECT_EQ(text.toLatin1(), readWholeFile(b64));
    EXPECT_EQ(text.toLatin1(), Base64Lines(readWholeFile(piece)));
    EXPECT_TRUE(QFileInfo::exists(piece));
    EXPECT_THROW(Base64ConvertFile(piece + u".none"_s, b64, 0, text), Exception);
}

// PieceCount rounds up but gives at least 1, so an empty file still counts as one piece.
// ChangeFileExt looks for the dot in the last path part alone, so the one in "/a.b/" is left as it
// is.
TEST(UploadFiles, PiecesOfAnExactMultipleLeaveNoEmptyPiece)
{
    FilingEnvironment env;
    const QByteArray data = RandomBytes(30, 1);
    const QString file = env.tree.write(u"ZEL/K01/Temp/x.arc"_s, data);
    SplitFileInPieces(file, 10);
    EXPECT_EQ(readWholeFile(file + u".3"_s), data.mid(20));
    EXPECT_FALSE(QFileInfo::exists(file + u".4"_s));
    EXPECT_EQ(PieceCount(0, 10), 1);
    EXPECT_EQ(PieceCount(30, 10), 3);
    EXPECT_EQ(PieceCount(31, 10), 4);
    EXPECT_EQ(ChangeFileExt(u"/a.b/K01.k01"_s, u".arc"_s), u"/a.b/K01.arc"_s);
    EXPECT_EQ(ChangeFileExt(u"/a.b/K01"_s, u".arc"_s), u"/a.b/K01.arc"_s);
}

TEST(UploadFiles, TheArchiveHoldsTheFilingUnderItsNameAlone)
{
    FilingEnvironment env;
    const QString file = env.writeFiling("04595257|A000000|x\r\n");
    ASSERT_TRUE(env.upload->PrepareZipFile(file));
    TZLBArchive reader;
    ASSERT_TRUE(reader.OpenArchive(env.tree.programDir() + u"/Temp/K01123.arc"_s));
    ASSERT_EQ(reader.FileCount(), 1);
    EXPECT_EQ(reader.GetFileItem(0).Name(), u"K01123.k01"_s);
    EXPECT_TRUE(reader.GetFileItem(0).path.isEmpty());
    reader.CloseArchive();
    // A filing that is not there gives no archive at all.
    EXPECT_FALSE(env.upload->PrepareZipFile(env.tree.programDir() + u"/Temp/none.k01"_s));
    EXPECT_FALSE(QFileInfo::exists(env.tree.programDir() + u"/Temp/none.arc"_s));
}

// Settings are read on construction: the first object is made before the file exists and shows the
// defaults, the second must be made after the write. A section that is absent gives an empty
// value.
TEST(UploadIni, SettingsComeFromTheFileInAnyLetterCase)
{
    FilingEnvironment env;
    TdmUploadCtrls missing;
    EXPECT_FALSE(missing.UploadDebugFlag);
    EXPECT_EQ(missing.ProxyIP, QString());
    EXPECT_EQ(QFileInfo(missing.UploadIniFileName()).fileName(), u"UpLoad.Ini"_s);
    env.tree.write(u"upload.ini"_s, "[DEBUG]\r\nDEBUG=1\r\n[SSL]\r\nPROXY_IP=10.0.0.1\r\nPROXY_PORT=3128\r\n"
                                    "SSL_IP=1.2.3.4\r\n[BHUpLoad]\r\nSSL_PROG=bh.exe\r\n");
    TdmUploadCtrls ctrls;
    EXPECT_EQ(QDir(ctrls.UploadUserDir).absolutePath(), QDir(env.tree.root()).absolutePath());
    EXPECT_EQ(QFileInfo(ctrls.UploadIniFileName()).fileName(), u"upload.ini"_s);
    EXPECT_TRUE(ctrls.UploadDebugFlag);
    EXPECT_EQ(ctrls.ProxyIP, u"10.0.0.1"_s);
    EXPECT_EQ(ctrls.ProxyPort, u"3128"_s);
    EXPECT_EQ(ctrls.SSLIP, u"1.2.3.4"_s);
    EXPECT_EQ(ctrls.SSLProg.value(u"BHUpLoad"_s), u"bh.exe"_s);
    EXPECT_EQ(ctrls.SSLProg.value(u"RegTaxUpLoad"_s), QString());
}

TEST(Receipt, NamesAndFieldsAreSafe)
{
    EXPECT_EQ(ReceiptFileName(u"04595257"_s, u"測試股份有限公司"_s), u"04595257測試股份有限公司.rpt"_s);
    EXPECT_EQ(ReceiptFileName(u"04595257"_s, u"..\\a/b\tc"_s), u"04595257___a_b_c.rpt"_s);
    // 300 characters of three UTF-8 bytes each are 900 bytes, well over the 255 that common Linux
    // file systems allow for one name.
    const QString longName(300, u'名');
    EXPECT_LE(ReceiptFileName(u"04595257"_s, longName).toUtf8().size(), 255);
    // "|" separates the receipt's fields, so it becomes a space, as do CR and LF, one space for
    // each.
    EXPECT_EQ(ReceiptField(u"a|b\r\nc"_s), u"a b  c"_s);
    // A short Date gives short date and time fields.
    const QString reply = u"<Date>11405</Date>"_s;
    EXPECT_EQ(ReceiptLine(u"04595257"_s, reply, u"9"_s), u"04595257||||||11405|||9"_s);
}

} // namespace
