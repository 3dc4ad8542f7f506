#include "UpLoadSteps.h"

#include "FakeCardClient.h"
#include "FilingService.h"
#include "FilingTestSupport.h"
#include "StartUp.h"
#include "WorkFolders.h"
#include "unitCertSelect.h"

#include <QFileInfo>

#include "TextCompat.h"

#include <gtest/gtest.h>

#include <mutex>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Small enough for its archive to go as one piece. The expected size and CRC are computed from
// these bytes, so the text can change without touching them, but the receipt's company name comes
// from the service's reply.
const QByteArray kSmallFiling = "04595257|A000000|測試股份有限公司\r\n"
                                "04595257|0000000|114|1\r\n"
                                "04595257|0000001|3\r\n"
                                "04595257|0010001|A123456789|1000\r\n";
const QString kPassword = u"Abcd1234"_s;
const QString kNetworkFailure = u"上傳失敗，請確認網路連線"_s;
const QString kSuccess = u"上傳成功，請列印成功書表"_s;

// The login window answered as if the user had logged in with the given method.
std::function<int(QObject *)> ScriptedLogin(const QString &certType, const QString &password,
                                            const QString &agent = QString())
{
    // Captures by value because the answer runs later, when the window opens, and the arguments of
    // ScriptedLogin are gone by then.
    return [=](QObject *object) {
        auto *select = qobject_cast<TfrmCertSelect *>(object);
        EXPECT_NE(select, nullptr);
        // EXPECT_NE records the failure but does not stop, so this return keeps a wrong dialog
        // type from being dereferenced below.
        if (!select)
            return 0;
        EXPECT_EQ(select->myBAN, kFilerBan);
        select->CertType = certType;
        select->BANPasswd = password;
        select->agentBan = agent;
        select->doUpLoad = true;
        return int(plat::mrOk);
    };
}

std::string Std(const QString &text)
{
    return text.toStdString();
}

// zlib's CRC-32 as 8 upper-case hexadecimal digits.
std::string CrcText(const QByteArray &data)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper().toStdString();
}

// The CR LF appears twice: once inside the encoded text as the end of the receipt line, and once
// after the Base64 as the end of the file's single line.
QByteArray ExpectedReceipt(const QString &line)
{
    return (line + u"\r\n"_s).toUtf8().toBase64() + "\r\n";
}

// SetUp points the program at this fixture's own service. Tests that need another target call
// pointAt or pointAtPort again in their body, which replaces the choice made here.
class UploadFilingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.server.isValid());
        FilingEnvironment::pointAt(service.server);
    }

    // Runs the road for the filing with an account login; the boxes are answered with OK.
    void Upload(const QString &file, int boxes)
    {
        env.presenter.expectDialog(ScriptedLogin(u"1"_s, kPassword));
        for (int i = 0; i < boxes; ++i)
            env.presenter.expectBox(plat::Ok);
        UploadFiling(u"K"_s, file, kFilerBan, u"114"_s, u"3"_s);
        // Fails when a queued dialog or box did not come up, so the number of boxes passed in is
        // checked as well as their text.
        EXPECT_TRUE(env.presenter.allAnswered());
    }

    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : env.presenter.boxes())
            out << b.text;
        return out;
    }

    // Hidden files are listed too, so a work file left under a hidden name would show up beside
    // the receipts.
    QStringList receipts() const { return QDir(env.receiptFolder()).entryList(QDir::Files | QDir::Hidden); }

    // A filing of random bytes whose archive is exactly archiveSize bytes long.
    QString FilingWithArchiveOf(qint64 archiveSize)
    {
        // Random bytes do not deflate, so the archive is the filing plus its table and trailer.
        // The first guess allows 600 bytes for those, and each round corrects it by the miss: an
        // archive 12 bytes too long makes the next filing 12 bytes shorter.
        qint64 size = archiveSize - 600;
        const QString arc = env.tree.programDir() + u"/Temp/K01123.arc"_s;
        // The table is compressed, so its length can shift when the size and CRC inside it change.
        // That is why one correction may not be enough, and the limit stops a search that does not
        // settle.
        for (int tries = 0; tries < 20; ++tries) {
            const QString file = env.writeFiling(RandomBytes(size, 7));
            if (!env.upload->PrepareZipFile(file))
                break;
            const qint64 got = QFileInfo(arc).size();
            // Removing the trial archive leaves the filing alone in the work folder, as the later
            // tempFiles checks expect.
            QFile::remove(arc);
            if (got == archiveSize)
                return file;
            size += archiveSize - got;
        }
        // A function that returns a value can't use the fatal ASSERT macros, so it records a
        // failure and returns an empty name, which callers test before going on.
        ADD_FAILURE() << "no filing gives an archive of " << archiveSize << " bytes";
        return {};
    }

    FilingEnvironment env;
    FilingService service;
};

TEST_F(UploadFilingTest, ASmallFilingEndsInItsReceiptFile)
{
    const QString file = env.writeFiling(kSmallFiling);
    Upload(file, 1);
    ASSERT_EQ(boxTexts(), QStringList{kSuccess});
    EXPECT_EQ(env.presenter.boxes().front().icon, plat::MsgIcon::Information);

    const auto queries = service.queries();
    ASSERT_EQ(queries.size(), 1u);
    const loopback::Request &q = queries.front();
    EXPECT_EQ(FieldNames(q),
              "ban,agentBan,certtp,passwd,version,versionDate,clientIp,osTp,isNew,dataYr,seal");
    EXPECT_EQ(q.field("ban"), "04595257");
    EXPECT_EQ(q.field("agentBan"), "");
    EXPECT_EQ(q.field("certtp"), "1");
    EXPECT_EQ(q.field("passwd"), Std(kPassword));
    EXPECT_EQ(q.field("version"), "1.00");
    EXPECT_EQ(q.field("versionDate"), "1140501");
    EXPECT_EQ(q.field("clientIp"), Std(kClientIp));
    EXPECT_EQ(q.field("osTp"), Std(kOsText));
    EXPECT_EQ(q.field("isNew"), "Y");
    EXPECT_EQ(q.field("dataYr"), "114");
    EXPECT_EQ(q.field("seal"), QByteArray("114,04595257,,20250517103005").toBase64().toStdString());

    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const loopback::Request &u = uploads.front();
    EXPECT_EQ(FieldNames(u),
              "ban,agentBan,certtp,passwd,version,versionDate,clientIp,osTp,dataYr,updSerial,"
              "fileNo,fileTotal,fileCd,fileSize,crc,isSplitFile,splitTotal,splitNo,uploadSize,seal");
    EXPECT_EQ(u.field("updSerial"), "U20250515001");
    EXPECT_EQ(u.field("fileNo"), "1");
    EXPECT_EQ(u.field("fileTotal"), "1");
    EXPECT_EQ(u.field("fileCd"), "K01");
    EXPECT_EQ(u.field("fileSize"), std::to_string(kSmallFiling.size()));
    EXPECT_EQ(u.field("crc"), CrcText(kSmallFiling));
    EXPECT_EQ(u.field("isSplitFile"), "N");
    EXPECT_EQ(u.field("splitTotal"), "01");
    EXPECT_EQ(u.field("splitNo"), "0");
    EXPECT_EQ(u.field("uploadSize"), std::to_string(u.field("seal").size()));

    const FilingService::Received got = service.received();
    ASSERT_TRUE(got.complete) << Std(got.error);
    EXPECT_EQ(got.entryCount, 1);
    EXPECT_EQ(got.entryName, u"K01123.k01"_s);
    EXPECT_EQ(got.content, kSmallFiling);

    ASSERT_EQ(receipts(), QStringList{u"04595257測試股份有限公司.rpt"_s});
    EXPECT_EQ(readWholeFile(env.receiptFolder() + receipts().front()),
              ExpectedReceipt(u"04595257|測試股份有限公司|A01|1140000123|114|S9X8|1140515|103000|1|3"_s));
    // Only the filing itself is left of the work files.
    EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
    const QByteArray log = readWholeFile(env.tree.parentDir() + u"/ActionZV.Log"_s);
    EXPECT_TRUE(log.contains(plat::toAnsi(u"憑證種類: 1"_s)));
    EXPECT_FALSE(log.contains(kPassword.toLatin1()));
}

// The piece limit is inclusive: an archive of exactly that length is not split.
TEST_F(UploadFilingTest, AnArchiveOfExactlyOnePieceIsSentWhole)
{
    const QString file = FilingWithArchiveOf(UploadPieceSize);
    ASSERT_FALSE(file.isEmpty());
    Upload(file, 1);
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].field("isSplitFile"), "N");
    EXPECT_EQ(uploads[0].field("splitTotal"), "01");
    EXPECT_EQ(uploads[0].field("splitNo"), "0");
    // 2,097,152 bytes in Base64 lines of 76 characters joined by CR LF.
    EXPECT_EQ(uploads[0].field("uploadSize"), "2869788");
    // 2,097,152 bytes make 699,051 groups of four, or 2,796,204 characters. Those fill 36,792
    // lines of 76 with 12 characters over, and the 36,792 breaks of two bytes add 73,584.
    EXPECT_EQ(uploads[0].field("seal").size(), 2869788u);
    const FilingService::Received got = service.received();
    ASSERT_TRUE(got.complete) << Std(got.error);
    EXPECT_EQ(got.pieceSizes, (std::vector<qsizetype>{UploadPieceSize}));
    EXPECT_EQ(got.content, readWholeFile(file));
    EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
}

// The smallest split: a full piece and one of a single byte. Both requests still carry the size of
// the whole filing.
TEST_F(UploadFilingTest, OneByteMoreMakesTwoPieces)
{
    const QString file = FilingWithArchiveOf(UploadPieceSize + 1);
    ASSERT_FALSE(file.isEmpty());
    Upload(file, 1);
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const loopback::Request &u = uploads[size_t(i)];
        EXPECT_EQ(u.field("isSplitFile"), "Y");
        EXPECT_EQ(u.field("splitTotal"), "2");
        EXPECT_EQ(u.field("splitNo"), std::to_string(i + 1));
        EXPECT_EQ(u.field("fileSize"), std::to_string(QFileInfo(file).size()));
        // The pieces share a list of common fields. Counting names catches a second piece that was
        // built on top of the first one's own fields instead of a fresh copy.
        const auto names = u.fieldNames();
        for (const char *once : {"splitNo", "uploadSize", "seal", "fileSize", "crc"})
            EXPECT_EQ(std::count(names.begin(), names.end(), once), 1) << once << " in piece " << i + 1;
    }
    EXPECT_EQ(uploads[1].field("uploadSize"), "4"); // one byte: "xx=="
    const FilingService::Received got = service.received();
    ASSERT_TRUE(got.complete) << Std(got.error);
    EXPECT_EQ(got.pieceSizes, (std::vector<qsizetype>{UploadPieceSize, 1}));
    EXPECT_EQ(got.content, readWholeFile(file));
    EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
    EXPECT_EQ(receipts().size(), 1);
}

// The archive was built in the shared temporary folder and could be 0644 there: after a
// start-up the archive, its pieces, the Base64 text and the receipt are all owner-only.
TEST_F(UploadFilingTest, EveryFileOfAFilingIsOwnerOnly)
{
    const QString savedTemp = TempDir;
    const auto lock = PrepareWorkFolders();
    const QString temp = env.tree.programDir() + u"/Temp"_s;
    const QString file = FilingWithArchiveOf(UploadPieceSize + 1);
    ASSERT_FALSE(file.isEmpty());
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // as the road makes it
    std::mutex mutex;
    QStringList during;
    QStringList openDuring;
    service.pieceOverride = [&](int splitNo, const loopback::Request &) {
        if (splitNo == 2) {
            const std::lock_guard guard(mutex);
            during = env.tempFiles();
            openDuring = notOwnerOnly(temp);
        }
        return loopback::Reply::text("");
    };
    Upload(file, 1);
    TempDir = savedTemp;
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    const std::lock_guard guard(mutex);
    EXPECT_EQ(during, (QStringList{plat::RunLock::fileName(), u"K01123.arc"_s, u"K01123.arc.1"_s,
                                   u"K01123.arc.2"_s, u"K01123.b64"_s, u"K01123.k01"_s}));
    EXPECT_EQ(openDuring, QStringList());
    EXPECT_EQ(notOwnerOnly(env.tree.parentDir() + u"/UpLoad"_s), QStringList());
    EXPECT_EQ(receipts().size(), 1);
}

// One query reply that must stop the upload, with the box it leads to. Organisation types 5 and 6
// stop it with an Information icon, the other cases with an Error icon.
struct RefusedQuery
{
    const char *name;
    std::string reply;
    QString message; // the start of the box's text
    plat::MsgIcon icon;
};

// A status of 0 is not enough to go on: the organisation type, the root element and the absence of
// a document type declaration are checked too. The declaration is refused as unreadable, so the
// entity it defines does not reach the box.
TEST_F(UploadFilingTest, ARefusedQueryShowsItsMessageAndUploadsNothing)
{
    const RefusedQuery cases[] = {
        {"status not 0", FilingService::reply(12, "本年度資料已申報 &amp; 受理", "", {}),
         u"本年度資料已申報 &amp; 受理"_s, plat::MsgIcon::Error},
        {"status not a number",
         "<TAX><Code>X1</Code><Msg>系統維護中</Msg><DataList><Data Name=\"orgntp\">1</Data></DataList></TAX>",
         u"系統維護中"_s, plat::MsgIcon::Error},
        {"sole proprietorship", FilingService::reply(0, "", "", {{"orgntp", "5"}, {"updserial", "U1"}}),
         u"獨資合夥組織請併001檔網路申報或另採媒體申報"_s, plat::MsgIcon::Information},
        {"partnership", FilingService::reply(0, "", "", {{"orgntp", "6"}, {"updserial", "U1"}}),
         u"獨資合夥組織請併001檔網路申報或另採媒體申報"_s, plat::MsgIcon::Information},
        {"broken XML", "<TAX><Code>0</Code><DataList>", u"無法解讀稅務機關的回覆資料："_s,
         plat::MsgIcon::Error},
        {"another root", "<REPLY><Code>0</Code></REPLY>", u"無法解讀稅務機關的回覆資料："_s,
         plat::MsgIcon::Error},
        {"document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE TAX [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<TAX><Code>0</Code><Msg>&x;</Msg></TAX>",
         u"無法解讀稅務機關的回覆資料："_s, plat::MsgIcon::Error},
    };
    for (const RefusedQuery &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh presenter for each round makes boxes() count this case alone. The scope is
        // declared after it and so ends first.
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        service.queryReply = c.reply;
        presenter.expectDialog(ScriptedLogin(u"1"_s, kPassword));
        presenter.expectBox(plat::Ok);
        // The server is shared by all the rounds and its count keeps growing, so the check
        // compares with the count before the call: one more request, the query, and nothing after
        // it.
        const size_t before = service.server.requestCount();
        UploadFiling(u"K"_s, env.writeFiling(kSmallFiling), kFilerBan, u"114"_s, u"3"_s);
        ASSERT_EQ(presenter.boxes().size(), 1u);
        EXPECT_TRUE(presenter.boxes()[0].text.startsWith(c.message)) << Std(presenter.boxes()[0].text);
        EXPECT_EQ(presenter.boxes()[0].icon, c.icon);
        EXPECT_EQ(service.server.requestCount(), before + 1);
        EXPECT_TRUE(service.uploads().empty());
        EXPECT_TRUE(receipts().isEmpty());
        EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
    }
}

// The closed port replaces the address set in SetUp, so the fixture's own service has to stay at
// zero requests.
TEST_F(UploadFilingTest, NoConnectionMeansTheNetworkMessage)
{
    FilingEnvironment::pointAtPort(loopback::closedPort());
    Upload(env.writeFiling(kSmallFiling), 1);
    EXPECT_EQ(boxTexts(), QStringList{kNetworkFailure});
    EXPECT_EQ(env.presenter.boxes()[0].icon, plat::MsgIcon::Error);
    EXPECT_EQ(service.server.requestCount(), 0u);
    EXPECT_TRUE(receipts().isEmpty());
}

// The self-signed certificate ends the connection before a request is sent, so not even the
// password of the query arrives. The user sees the same box as for a missing connection.
TEST_F(UploadFilingTest, AServerTheProgramDoesNotTrustGetsNothing)
{
    FilingService untrusted(loopback::Options{loopback::CertKind::SelfSigned, false});
    ASSERT_TRUE(untrusted.server.isValid());
    FilingEnvironment::pointAt(untrusted.server);
    Upload(env.writeFiling(kSmallFiling), 1);
    EXPECT_EQ(boxTexts(), QStringList{kNetworkFailure});
    EXPECT_EQ(untrusted.server.requestCount(), 0u);
    EXPECT_TRUE(receipts().isEmpty());
}

// An empty reply to a piece that is not the last lets the upload go on. The refusal of piece 2
// shows the service's own message and still clears the work files.
TEST_F(UploadFilingTest, ARefusedSecondPieceLeavesNoReceipt)
{
    const QString file = FilingWithArchiveOf(UploadPieceSize + 100);
    ASSERT_FALSE(file.isEmpty());
    service.pieceOverride = [](int splitNo, const loopback::Request &) {
        if (splitNo == 2)
            return loopback::Reply::text(FilingService::reply(31, "第2段檔案CRC錯誤", "", {}));
        return loopback::Reply::text("");
    };
    Upload(file, 1);
    EXPECT_EQ(boxTexts(), QStringList{u"第2段檔案CRC錯誤"_s});
    EXPECT_EQ(service.uploads().size(), 2u);
    EXPECT_TRUE(receipts().isEmpty());
    EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
}

// A last piece whose reply does not load used to count as a success without a receipt.
TEST_F(UploadFilingTest, AnUnreadableLastReplyIsNoSuccess)
{
    const QString file = FilingWithArchiveOf(UploadPieceSize + 100);
    ASSERT_FALSE(file.isEmpty());
    // The second reply breaks off inside a closing tag. Its visible status is 0, but it has to
    // count as unreadable because the document does not parse.
    service.pieceOverride = [](int splitNo, const loopback::Request &) {
        return loopback::Reply::text(splitNo == 2 ? "<TAX><Code>0</Code" : "");
    };
    Upload(file, 1);
    ASSERT_EQ(env.presenter.boxes().size(), 1u);
    EXPECT_TRUE(boxTexts()[0].startsWith(u"無法解讀稅務機關的回覆資料："_s));
    EXPECT_TRUE(receipts().isEmpty());
}

// Regression: an upload that the service accepted but whose receipt file could not be
// written showed only the failure, so the filer was never told that the filing went through.
TEST_F(UploadFilingTest, AReceiptThatCannotBeWrittenIsToldAndTheUploadIsDone)
{
    // A reply without the receipt's fields, and a folder where the receipt file goes.
    const std::string accepted = service.receiptReply;
    service.receiptReply = FilingService::reply(0, "OK", "1140515 103000", {{"corporation", "測試"}});
    Upload(env.writeFiling(kSmallFiling), 2);
    EXPECT_EQ(boxTexts(), (QStringList{u"報表檔產出失敗"_s, kSuccess}));
    EXPECT_TRUE(receipts().isEmpty());

    service.receiptReply = accepted;
    ASSERT_TRUE(QDir().mkpath(env.receiptFolder() + u"04595257測試股份有限公司.rpt"_s));
    Upload(env.writeFiling(kSmallFiling), 2);
    EXPECT_EQ(boxTexts().mid(2), (QStringList{u"報表檔產出失敗"_s, kSuccess}));
    EXPECT_EQ(env.presenter.boxes().at(2).icon, plat::MsgIcon::Error);
    EXPECT_EQ(env.presenter.boxes().at(3).icon, plat::MsgIcon::Information);
    EXPECT_EQ(service.uploads().size(), 2u);
    EXPECT_TRUE(receipts().isEmpty()); // the work file is gone too
}

// In the file name each "." and "/" of the company becomes "_", so "../../evil/" turns into
// "______evil_". Inside the receipt the path text stays as it is, while "|", CR and LF become
// spaces. A date without a time leaves the time field empty.
TEST_F(UploadFilingTest, ReplyTextNeverNamesAPathAndNeverAddsAField)
{
    service.receiptReply = FilingService::reply(0, "OK", "1140515",
                                                {{"datayr", "114"},
                                                 {"org", "A|01"},
                                                 {"pfn", "P\r\n1"},
                                                 {"corporation", "../../evil/Co., Ltd."},
                                                 {"securityid", "S"},
                                                 {"flgtms", "2"}});
    Upload(env.writeFiling(kSmallFiling), 1);
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    // The receipt menu reads the name up to its first ".": the name holds none but the last.
    ASSERT_EQ(receipts(), QStringList{u"04595257______evil_Co_, Ltd_.rpt"_s});
    EXPECT_EQ(readWholeFile(env.receiptFolder() + receipts().front()),
              ExpectedReceipt(u"04595257|../../evil/Co., Ltd.|A 01|P  1|114|S|1140515||2|3"_s));
    EXPECT_FALSE(QFileInfo::exists(env.tree.parentDir() + u"/UpLoad/evil"_s));
}

// The file name depends on the business number and the company name alone, so a later upload with
// a new serial writes over the old receipt instead of adding a second file or line.
TEST_F(UploadFilingTest, TheSameBusinessAgainReplacesItsReceipt)
{
    Upload(env.writeFiling(kSmallFiling), 1);
    service.receiptReply = FilingService::reply(0, "OK", "1140516 080000",
                                                {{"datayr", "114"},
                                                 {"org", "A01"},
                                                 {"pfn", "1140000124"},
                                                 {"corporation", "測試股份有限公司"},
                                                 {"securityid", "T1"},
                                                 {"flgtms", "2"}});
    // The second run gets its own presenter, because the first one's queue is used up and its
    // boxes are already recorded.
    ScriptedPresenter second;
    PresenterScope scope(second);
    second.expectDialog(ScriptedLogin(u"1"_s, kPassword));
    second.expectBox(plat::Ok);
    UploadFiling(u"K"_s, env.writeFiling(kSmallFiling), kFilerBan, u"114"_s, u"3"_s);
    ASSERT_EQ(receipts().size(), 1);
    EXPECT_EQ(readWholeFile(env.receiptFolder() + receipts().front()),
              ExpectedReceipt(u"04595257|測試股份有限公司|A01|1140000124|114|T1|1140516|080000|2|3"_s));
}

// The agent's number has to appear in three places: the query field, the text of the seal and each
// upload request.
TEST_F(UploadFilingTest, AnAgentLoginSendsTheFirm)
{
    env.presenter.expectDialog(ScriptedLogin(u"9"_s, u"Firm!234"_s, u"12345675"_s));
    env.presenter.expectBox(plat::Ok);
    UploadFiling(u"K"_s, env.writeFiling(kSmallFiling), kFilerBan, u"114"_s, u"3"_s);
    ASSERT_EQ(service.queries().size(), 1u);
    const loopback::Request q = service.queries().front();
    EXPECT_EQ(q.field("ban"), "04595257");
    EXPECT_EQ(q.field("agentBan"), "12345675");
    EXPECT_EQ(q.field("certtp"), "9");
    EXPECT_EQ(q.field("passwd"), "Firm!234");
    EXPECT_EQ(q.field("seal"), QByteArray("114,04595257,12345675,20250517103005").toBase64().toStdString());
    ASSERT_EQ(service.uploads().size(), 1u);
    EXPECT_EQ(service.uploads()[0].field("agentBan"), "12345675");
}

// Closing the window shows no box at all, unlike a failed query, yet the line for the login type
// is still logged.
TEST_F(UploadFilingTest, AWindowClosedWithoutALoginSendsNothing)
{
    env.presenter.expectDialog([](QObject *) { return int(plat::mrCancel); });
    UploadFiling(u"K"_s, env.writeFiling(kSmallFiling), kFilerBan, u"114"_s, u"3"_s);
    EXPECT_TRUE(env.presenter.boxes().empty());
    EXPECT_EQ(service.server.requestCount(), 0u);
    EXPECT_TRUE(
        readWholeFile(env.tree.parentDir() + u"/ActionZV.Log"_s).contains(plat::toAnsi(u"憑證種類: "_s)));
}

// Adds a fake card to the upload fixture. As members are built in order, card must stay ahead of
// the scope that refers to it.
class CardUploadTest : public UploadFilingTest
{
protected:
    FakeCardClient card;
    CardClientScope cardScope{card};
};

TEST_F(CardUploadTest, TheQueryAsksForThePinOnceAndThePiecesUseIt)
{
    // Tells the service which prefix the fake card puts before the text it signs, so that it can
    // take the prefix off and rejoin the Base64 of the pieces.
    service.sealPrefix = "SIGNED:";
    const QString file = FilingWithArchiveOf(UploadPieceSize + 10);
    ASSERT_FALSE(file.isEmpty());
    env.presenter.expectDialog(ScriptedLogin(u"2"_s, QString()));
    // The PIN dialog comes after the login window and is queued once. A second request for the PIN
    // would find no answer.
    env.presenter.expectDialog(EnterPin(u"1234"_s));
    env.presenter.expectBox(plat::Ok);
    UploadFiling(u"K"_s, file, kFilerBan, u"114"_s, u"3"_s);
    EXPECT_TRUE(env.presenter.allAnswered());
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    const loopback::Request q = service.queries().at(0);
    EXPECT_EQ(q.field("certtp"), "2");
    EXPECT_EQ(q.field("passwd"), "");
    EXPECT_EQ(q.field("agentBan"), "");
    EXPECT_EQ(q.field("seal"), "SIGNED:114,04595257,,20250517103005");
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The signature of the Base64 lines arrives as it was made, "+", "/", "=" and CR LF included;
    // the service joins and unpacks what it signed.
    for (const auto &u : uploads)
        EXPECT_EQ(u.field("seal").rfind("SIGNED:", 0), 0u);
    EXPECT_NE(uploads[0].field("seal").find("\r\n"), std::string::npos);
    const FilingService::Received got = service.received();
    ASSERT_TRUE(got.complete) << Std(got.error);
    EXPECT_EQ(got.content, readWholeFile(file));
    // One signature for the query and one for each of the two pieces, all with the PIN entered
    // once.
    EXPECT_EQ(card.signCalls, 3);
}

// Without a signature the query has no parameters and is not sent, and the user gets the same box
// as for a network failure.
TEST_F(CardUploadTest, ACancelledPinSendsNothing)
{
    env.presenter.expectDialog(ScriptedLogin(u"2"_s, QString()));
    env.presenter.expectDialog(CancelPin());
    env.presenter.expectBox(plat::Ok);
    UploadFiling(u"K"_s, env.writeFiling(kSmallFiling), kFilerBan, u"114"_s, u"3"_s);
    EXPECT_EQ(boxTexts(), QStringList{kNetworkFailure});
    EXPECT_EQ(service.server.requestCount(), 0u);
}

// Calls the piece step directly, because in a full run the refused PIN would already stop the
// query. Building the second set of fields works with a bad PIN, since it holds no seal; the
// signature is made later for each piece.
TEST_F(CardUploadTest, APieceWhoseSignatureFailsIsNotSent)
{
    EnteredPin = u"9999"_s; // the card refuses it
    const QString file = env.writeFiling(kSmallFiling);
    const TRequestParams common =
        env.upload->insertVar(2, u"K"_s, u"114"_s, kFilerBan, u"2"_s, QString(), QString(), u"U1"_s);
    env.presenter.expectBox(plat::Ok);
    EXPECT_FALSE(
        UploadFileInPieces(FilingUploadAddress(u"K"_s), common, file, u"2"_s, kFilerBan, u"K"_s, u"3"_s));
    EXPECT_EQ(boxTexts(), QStringList{u"檔案加密失敗"_s});
    EXPECT_EQ(service.server.requestCount(), 0u);
    // The archive and the piece made before the signature failed are removed as well, not just
    // after a successful upload.
    EXPECT_EQ(env.tempFiles(), QStringList{u"K01123.k01"_s});
}

} // namespace
