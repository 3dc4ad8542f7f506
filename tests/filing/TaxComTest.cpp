/*
 * Checks how reply texts turn into data, and how files are encrypted and decrypted with a
 * password. LoadXMLReply leaves its binding in the global ReplyXML and ParseTagReply its items in
 * the global ReplyList, so a test makes the call and then reads the global. GetXmlTagValue and
 * GetDataNameValue work on the raw text instead and need no loaded document. The fixtures hold a
 * FilingEnvironment, which supplies the scripted message boxes, the file tree and the component
 * under test.
 */
#include "TAXCom.h"

#include "Exceptions.h"
#include "FilingTestSupport.h"
#include "ProtectionSettings.h"
#include "TAXFunSys.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only the beginning of the box text; Refuse compares with startsWith, so details may follow the
// colon.
const QString kLoadFailure = u"無法解讀稅務機關的回覆資料："_s;

class ReplyTest : public ::testing::Test
{
protected:
    // Loads a reply that must load: no box may appear.
    void Load(const QString &reply)
    {
        LoadXMLReply(reply);
        ASSERT_NE(ReplyXML, nullptr) << reply.toStdString();
    }
    // Loads a reply that must fail with the catalogue's message.
    void Refuse(const QString &reply)
    {
        // Registered before the load, because the box opens and is answered inside LoadXMLReply.
        env.presenter.expectBox(plat::Ok);
        LoadXMLReply(reply);
        EXPECT_EQ(ReplyXML, nullptr);
        ASSERT_FALSE(env.presenter.boxes().empty());
        // Boxes add up when a test calls Refuse several times, so the last one belongs to this
        // load.
        const auto &box = env.presenter.boxes().back();
        EXPECT_TRUE(box.text.startsWith(kLoadFailure)) << box.text.toStdString();
        EXPECT_EQ(box.icon, plat::MsgIcon::Error);
        EXPECT_EQ(box.caption, u"系統異常例外"_s);
    }

    FilingEnvironment env;
};

// The value -999 stands for a code that is empty, not numeric or absent. Spaces around the number
// are ignored, so " 12 " reads as 12, and other negative numbers such as -3 come through
// unchanged.
TEST_F(ReplyTest, CodeReadsAsMinus999UnlessItIsANumber)
{
    const std::pair<const char *, int> cases[] = {
        {"<TAX><Code>0</Code></TAX>", 0},   {"<TAX><Code> 12 </Code></TAX>", 12},
        {"<TAX><Code>-3</Code></TAX>", -3}, {"<TAX><Code>abc</Code></TAX>", -999},
        {"<TAX><Code></Code></TAX>", -999}, {"<TAX><Msg>no code</Msg></TAX>", -999}};
    for (const auto &[reply, code] : cases) {
        Load(QString::fromUtf8(reply));
        EXPECT_EQ(ReplyXML->Code(), code) << reply;
    }
}

TEST_F(ReplyTest, AReplyOfOnlyItsCodeLoadsAndTheScannersGiveEmptyTexts)
{
    const QString reply = u"<TAX><Code>0</Code></TAX>"_s;
    Load(reply);
    EXPECT_EQ(ReplyXML->Msg(), QString());
    // Without a DataList element the binding still gives a collection that can be asked for its
    // count, not a null pointer.
    EXPECT_EQ(ReplyXML->DataList()->Count(), 0);
    EXPECT_EQ(GetXmlTagValue(reply, u"Msg"_s), QString());
    EXPECT_EQ(GetDataNameValue(reply, u"updserial"_s), QString());
}

TEST_F(ReplyTest, TheBindingReadsEveryPartOfTheDocument)
{
    const QString reply =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><TAX Name=\"k01\"><Version>1.02</Version>"
        "<VersionDate>1140501</VersionDate>"
        "<UpdateList><Name>a.so</Name><Version>2</Version><CRC>0A1B2C3D</CRC></UpdateList>"
        "<UpdateList><Name>b.so</Name><Action>copy</Action></UpdateList>"
        "<Code>0</Code><Msg>成功 &amp; 完成</Msg><Date>1140515 103000</Date>"
        "<DataList><Data Name=\"orgntp\">1</Data><Data Name=\"updserial\">U9</Data>"
        "<Data Name=\"orgntp\">7</Data></DataList></TAX>"_s;
    Load(reply);
    const IXMLTAXType &tax = *ReplyXML;
    EXPECT_EQ(tax.Name(), u"k01"_s);
    EXPECT_EQ(tax.Version(), u"1.02"_s);
    EXPECT_EQ(tax.VersionDate(), u"1140501"_s);
    // The two UpdateList elements are direct children of TAX and are gathered into one collection
    // in document order.
    ASSERT_EQ(tax.UpdateList()->Count(), 2);
    EXPECT_EQ(tax.UpdateList()->Items(0)->CRC(), u"0A1B2C3D"_s);
    EXPECT_EQ(tax.UpdateList()->Items(1)->Action(), u"copy"_s);
    // Valid indexes run from 0 to Count() - 1, so index 2 of two items gives null.
    EXPECT_EQ(tax.UpdateList()->Items(2), nullptr);
    EXPECT_EQ(tax.Msg(), u"成功 & 完成"_s);
    EXPECT_EQ(tax.Date(), u"1140515 103000"_s);
    // The repeated name "orgntp" counts twice. An item hidden from FindByName by an earlier one of
    // the same name can be reached by index.
    ASSERT_EQ(tax.DataList()->Count(), 3);
    EXPECT_EQ(tax.DataList()->FindByName(u"orgntp"_s)->Text(), u"1"_s); // the first of that name
    EXPECT_EQ(tax.DataList()->Data(1)->Name(), u"updserial"_s);
    EXPECT_EQ(tax.DataList()->FindByName(u"none"_s), nullptr);
    // The scanners read the raw text: entities reach the user as written.
    EXPECT_EQ(GetXmlTagValue(reply, u"Msg"_s), u"成功 &amp; 完成"_s);
}

TEST_F(ReplyTest, TheCollectionsWriteIntoTheDocument)
{
    Load(u"<TAX><Code>0</Code></TAX>"_s);
    auto data = ReplyXML->DataList();
    data->Add()->SetName(u"b"_s);
    // Inserting at 0 puts this item ahead of the one already added, so "a" precedes "b" in the
    // document.
    auto first = data->Insert(0);
    first->SetName(u"a"_s);
    first->SetText(u"1"_s);
    auto updates = ReplyXML->UpdateList();
    updates->Add()->SetName(u"x.so"_s);
    updates->Insert(0)->SetVersion(u"3"_s);
    // An indent of -1 makes toString add no white space, so the result can be compared as one
    // string. Data items share one DataList element, while each update is an UpdateList element of
    // its own under TAX.
    EXPECT_EQ(
        ReplyXML->OwnerDocument().toString(-1),
        u"<TAX><Code>0</Code><DataList><Data Name=\"a\">1</Data><Data Name=\"b\"/></DataList>"
        "<UpdateList><Version>3</Version></UpdateList><UpdateList><Name>x.so</Name></UpdateList></TAX>"_s);
}

TEST_F(ReplyTest, ABrokenReplyAfterAGoodOneLeavesNoBinding)
{
    // A good reply comes first so that there is a binding to lose. The refused ones are cut off in
    // the middle of a tag, well formed under another root, and empty.
    Load(u"<TAX><Code>0</Code></TAX>"_s);
    Refuse(u"<TAX><Code>0</Code"_s);
    Refuse(u"<OTHER><Code>0</Code></OTHER>"_s);
    Refuse(QString());
}

// Neither an internal subset (entity expansion) nor an external entity is ever read.
TEST_F(ReplyTest, DocumentTypeDeclarationsAreRefused)
{
    // The body equals a reply that loads elsewhere in these tests, so the declaration alone causes
    // the refusal.
    Refuse(u"<!DOCTYPE TAX SYSTEM \"file:///etc/passwd\"><TAX><Code>0</Code></TAX>"_s);
    // Expanded, b would be five times the ten letters of a, and Msg two times b, or 100 letters.
    Refuse(
        u"<?xml version=\"1.0\"?><!DOCTYPE TAX [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<TAX><Code>0</Code><Msg>&b;&b;</Msg></TAX>"_s);
    Refuse(u"<TAX><Code>0</Code><Msg>&undeclared;</Msg></TAX>"_s);
}

TEST(TagReply, ItemsSeparatedOrNotAllArrive)
{
    const QString separated =
        u"<result><code>0</code><msg>ok</msg><date>1140515</date><datalist>"
        "<data name=\"a\">1</data>\n<data name=\"bb\">22</data>\n</datalist></result>"_s;
    ParseTagReply(separated);
    // Code, msg and date take the first three places, and the data items follow as name=value in
    // their order.
    EXPECT_EQ(ReplyList, (QStringList{u"code=0"_s, u"msg=ok"_s, u"date=1140515"_s, u"a=1"_s, u"bb=22"_s}));
    // Written without anything between them the items used to lose every one after the first.
    const QString adjacent =
        u"<code>1</code><datalist><data name=\"a\">1</data><data name=\"b\">2</data></datalist>"_s;
    ParseTagReply(adjacent);
    // An absent msg or date keeps its place with an empty value, so the data items still begin at
    // index 3. The outer result element is not required.
    EXPECT_EQ(ReplyList, (QStringList{u"code=1"_s, u"msg="_s, u"date="_s, u"a=1"_s, u"b=2"_s}));
    ParseTagReply(u"<datalist><data nam></data></datalist>"_s); // no crash on a broken item
    // The three fixed entries remain and the broken item adds none. The items of the previous call
    // are gone, as each parse starts a new list.
    EXPECT_EQ(ReplyList.size(), 3);
}

TEST(TagReply, ExtractTagText)
{
    EXPECT_EQ(ExtractTagText(u"code>"_s, u"<x><code>12</code></x>"_s), u"12"_s);
    // Without the closing bracket the name also matches a tag that has attributes; the text then
    // begins after the end of that tag, which gives "v".
    EXPECT_EQ(ExtractTagText(u"data"_s, u"<data name=\"k\">v</data>"_s), u"v"_s);
    EXPECT_EQ(ExtractTagText(u"msg>"_s, u"<code>1</code>"_s), QString());
    // A closing tag counts only after its opening tag, so the reversed pair gives an empty string.
    EXPECT_EQ(ExtractTagText(u"msg>"_s, u"</msg><msg>"_s), QString());
}

TEST(HttpHandlers, AnErrorReplyIsKeptUnlessItIsXml)
{
    ClearReplyGlobals();
    TdmTAXCom com;
    com.HTTPGetError(nullptr, u"HTTP/1.1 500"_s);
    EXPECT_EQ(ReplyError, u"HTTP/1.1 500"_s);
    // In this mode an error text that is itself an XML reply is parsed like a normal one: code=3
    // becomes the first entry of ReplyList, and the earlier ReplyError is emptied.
    ReplyMode = 1;
    com.HTTPGetError(nullptr, u"<?xml version=\"1.0\"?><code>3</code>"_s);
    EXPECT_EQ(ReplyError, QString());
    EXPECT_EQ(ReplyList.value(0), u"code=3"_s);
    // Back in mode 0 a result is stored in ReplyText as it came, without parsing.
    ReplyMode = 0;
    com.HTTPGetResult(nullptr, u"raw"_s);
    EXPECT_EQ(ReplyText, u"raw"_s);
    ClearReplyGlobals();
}

class CryptFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return env.tree.programDir() + u'/' + name; }
    QString password() const { return TProtectionSettings::ShippedFilePassword(); }
    FilingEnvironment env;
};

TEST_F(CryptFileTest, EncryptingRemovesThePlainFileDecryptingKeepsTheSource)
{
    const QByteArray plain = "\"TAXX0000\",\"無法解讀\"\r\n";
    const QString source = env.tree.write(u"ZEL/K01/plain.csv"_s, plain);
    // The last argument chooses the direction, 0 to encrypt and 1 to decrypt. The return value is
    // the destination path when one is given.
    EXPECT_EQ(env.com->CryptFileWithKey(source, path(u"k01.dat"_s), password(), TTaxType::JAF, 0),
              path(u"k01.dat"_s));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(
        env.com->CryptFileWithKey(path(u"k01.dat"_s), path(u"back.csv"_s), password(), TTaxType::JAF, 1),
        path(u"back.csv"_s));
    EXPECT_TRUE(QFileInfo::exists(path(u"k01.dat"_s)));
    // Compares bytes, so the Chinese text and the CR LF at the end must survive the round trip.
    EXPECT_EQ(readWholeFile(path(u"back.csv"_s)), plain);
    // Without a destination the result is the text itself.
    EXPECT_EQ(env.com->CryptFileWithKey(path(u"k01.dat"_s), QString(), password(), TTaxType::JAF, 1),
              QString::fromUtf8(plain));
}

// The destination used to be deleted before the work began: a failure lost k01.dat.
TEST_F(CryptFileTest, AFailedDecryptionKeepsTheOldDestination)
{
    const QString source = env.tree.write(u"ZEL/K01/plain.csv"_s, QByteArray(64, 'a') + "\r\n");
    env.com->CryptFileWithKey(source, path(u"k01.dat"_s), password(), TTaxType::JAF, 0);
    // Puts a file at the destination beforehand, so that a failed run has something it could
    // destroy.
    const QString old = env.tree.write(u"ZEL/K01/out.csv"_s, "old");
    // The wrong password must surface as an exception, and nothing of the failed attempt may reach
    // the destination.
    EXPECT_THROW(env.com->CryptFileWithKey(path(u"k01.dat"_s), old, u"wrong"_s, TTaxType::JAF, 1),
                 EStreamError);
    EXPECT_EQ(readWholeFile(old), QByteArray("old"));
}

} // namespace
