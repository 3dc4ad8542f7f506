/*
 * Builds the program's main window, paints its background and connects the menu to its handlers.
 * The form's constructor creates the client area and the menu, then FormCreate loads the record
 * definitions and creates the content-rule object and the error list that the verification works
 * with. The definitions are owned by the form but reached through the globals JsonDefs and
 * JsonDefsRoot, which the destructor resets before the memory goes. Painting runs from paintEvent
 * through PaintClientArea to DrawInfoPanel, which sets two text columns row by row beside each
 * other.
 */
#include "ZelVerifyMenu.h"

#include "BaseLib.h"
#include "BuildInfo.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "ErrorDia.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "K01Verification.h"
#include "MediaFormat.h"
#include "PRC117.h"
#include "Presenter.h"
#include "ShellOpen.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerCtrls.h"
#include "VerifyPrint.h"
#include "unitMsgDia.h"
#include "unitRptSelect.h"
#include "unitVeriVersion.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <nlohmann/json.hpp>

TZelVerifyForm *ZelVerifyForm = nullptr;
TfrmVeriVersion *frmVeriVersion = nullptr;

namespace {

// The program's logo (428 × 281): drawn once, as the build's picture.
const QImage &ProgramLogo()
{
    // Drawn at the first call, which comes from painting, so the application object that fonts
    // need exists by then. Later calls return the same picture.
    static const QImage logo = [] {
        QImage image(428, 281, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, 428, 0);
        band.setColorAt(0, QColor(0, 64, 128));
        band.setColorAt(1, QColor(0, 128, 192));
        p.setBrush(band);
        p.setPen(Qt::NoPen);
        // The band leaves a margin of 4 pixels on each side: 4 + 420 + 4 = 428 across and 4 + 273
        // + 4 = 281 down.
        p.drawRoundedRect(QRectF(4, 4, 420, 273), 18, 18);
        p.setPen(Qt::white);
        QFont big(QStringLiteral("標楷體"));
        big.setPixelSize(64);
        big.setBold(true);
        p.setFont(big);
        p.drawText(QRectF(4, 30, 420, 90), Qt::AlignCenter, QStringLiteral("K01"));
        QFont text(QStringLiteral("標楷體"));
        text.setPixelSize(26);
        p.setFont(text);
        p.drawText(QRectF(4, 130, 420, 50), Qt::AlignCenter, QStringLiteral("投資人明細及分配盈餘表"));
        p.drawText(QRectF(4, 185, 420, 50), Qt::AlignCenter, QStringLiteral("媒體申報審核"));
        return image;
    }();
    return logo;
}

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Draws the text three times for a raised look: white at the upper left, silver two pixels further
// right and down, and the colour between them. The colour has to come last, or the silver would
// cover it. The coloured text starts at x and 50 pixels above y: for y = 488 the passes start at
// 437, 439 and 438.
void drawRaised(QPainter &painter, int x, int y, const QString &text, const QColor &colour)
{
    const QRect far(x - 1, y - 51, 2000, 40);
    painter.setPen(Qt::white);
    painter.drawText(far, Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(kSilver);
    painter.drawText(far.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(colour);
    painter.drawText(far.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

TClientArea::TClientArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ClientArea"));
    // No automatic background is needed, because PaintClientArea fills the whole rectangle with
    // white itself.
    setAutoFillBackground(false);
}

// Gives exactly 13 rows, the number that DrawInfoPanel reads by index. The blank row near the end
// counts, so a row added or removed here needs the same change in LeftColumnRows and in the loop.
QStringList TClientArea::RightColumnRows() const
{
    // The numbers stay zero while dmAllPages or its version control is absent, so the panel can be
    // painted at that time too. Release and build together form the update date: 115 and 601 are
    // padded to 1150601 before FormatROCDate gets them.
    int major = 0, minor = 0, release = 0, build = 0;
    if (dmAllPages && dmAllPages->VersionControl1) {
        const TVersionControl &v = *dmAllPages->VersionControl1;
        major = v.ProductVersionMajor();
        minor = v.ProductVersionMinor();
        release = v.ProductVersionRelease();
        build = v.ProductVersionBuild();
    }
    const QString web = AuthorityWebAddress();
    return {
        QStringLiteral("主辦單位: Pelmar暨各地區國稅局"),
        QStringLiteral("系統設計: Quendra股份有限公司"),
        QStringLiteral("版　　本: ") +
            plat::format(QStringLiteral("%d.%.02d"), {qint64(major), qint64(minor)}),
        QStringLiteral("軟體操作問題請洽Quendra股份有限公司"),
        QStringLiteral("TEL: ") + SupportTelephone() + QStringLiteral("(申報期間)"),
        QStringLiteral("TEL: ") + SupportTelephone() + QStringLiteral("(非申報期間)"),
        QStringLiteral("FAX: ") + SupportFax(),
        QStringLiteral("E-MAIL: ") + SupportEmail(),
        QStringLiteral("網址: ") + web,
        QStringLiteral("更新日期: ") +
            FormatROCDate(plat::format(QStringLiteral("%.3d%.4d"), {qint64(release), qint64(build)}),
                          QString()),
        QString(27, QLatin1Char(' ')),
        QStringLiteral("稅務申報問題請洽各地區國稅局或分局(稽徵所)"),
        QStringLiteral("TEL: ") + AuthorityTollFree(),
    };
}

// Also 13 rows, paired by index with those of the right column. Rows 3 to 6 are the lines of the
// second notice, which DrawInfoPanel paints red.
QStringList TClientArea::LeftColumnRows()
{
    const QString web = AuthorityWebAddress();
    return {
        QStringLiteral("納稅人網路報稅注意事項："),
        QStringLiteral("1.勿在不明的網站上報稅或下載報稅軟體，"),
        QStringLiteral("   正確報稅網站為 ") + web + QStringLiteral("。"),
        QStringLiteral("2.報稅及機敏資料勿於安裝P2P共享軟體（如：Foxy、"),
        QStringLiteral("   eMule、BitTorrent、BitComet等等數十種）的電腦"),
        QStringLiteral("   環境中使用；並於報稅完成後，將個人報稅資料"),
        QStringLiteral("   自電腦硬碟中移除，以確保個人資料安全。"),
        QStringLiteral("3.勿在公眾電腦（如網咖）上報稅。"),
        QStringLiteral("4.勿在未安裝防毒軟體、防火牆的電腦環境上報稅。"),
        QStringLiteral("5.請隨時更新電腦上的修補程式及病毒碼，報稅前"),
        QStringLiteral("   掃毒以確認電腦安全。"),
        QStringLiteral("6.報稅後可至電子報稅系統（") + web + QStringLiteral("）"),
        QStringLiteral("   查詢資料上傳情形。"),
    };
}

QPoint TClientArea::PanelOrigin() const
{
    // Anchored to the screen's size, as on the original's current systems.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The fallback size puts the origin at (1024 - 330, 768 - 280) = (694, 488). Because the
    // screen counts and not the widget, resizing the window does not move the panel.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    return {size.width() - 330, size.height() - 280};
}

void TClientArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintClientArea(painter);
}

void TClientArea::PaintClientArea(QPainter &painter)
{
    // The white fill comes first, since it would wipe out the logo and the text.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPoint(20, 20), ProgramLogo());
    DrawInfoPanel(painter);
}

void TClientArea::DrawInfoPanel(QPainter &painter)
{
    QFont font(QStringLiteral("新細明體"));
    font.setPixelSize(15);
    painter.setFont(font);
    const QPoint origin = PanelOrigin();
    // The rows are built anew at each painting, so version numbers that become available later
    // appear with the next repaint.
    const QStringList right = RightColumnRows();
    const QStringList left = LeftColumnRows();
    // With the origin at (694, 488) row 0 has y = 488 and row 12 has y = 488 + 17 * 12 = 692; the
    // left column starts at x = 694 - 420 = 274. The colour ranges are row indexes, so moving a
    // row means adjusting them.
    for (int i = 0; i < 13; ++i) {
        const int y = origin.y() + 17 * i;
        drawRaised(painter, origin.x(), y, right.at(i),
                   (i >= 3 && i <= 5) ? QColor(Qt::blue) : QColor(Qt::black));
        drawRaised(painter, origin.x() - 420, y, left.at(i),
                   (i >= 3 && i <= 6) ? QColor(Qt::red) : QColor(Qt::black));
    }
}

TZelVerifyForm::TZelVerifyForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ZelVerifyForm"));
    setWindowTitle(ProgramTitle());
    QFont font(QStringLiteral("標楷體"));
    font.setPixelSize(13);
    setFont(font);
    resize(680, 490);
    FClientArea = new TClientArea(this);
    setCentralWidget(FClientArea);
    BuildMenu();
    FormCreate();
    // Set last, so the global pointer never leads to a form whose menu and error list are not
    // there yet.
    ZelVerifyForm = this;
}

TZelVerifyForm::~TZelVerifyForm()
{
    // Only the form that is registered clears the pointer; another instance leaves it alone.
    if (ZelVerifyForm == this)
        ZelVerifyForm = nullptr;
    delete ZEL_PAGE130;
    delete Errors;
    // FJsonDefs is freed after this body, so the globals must let go of it here. They are left as
    // they are when they point to definitions of another owner.
    if (JsonDefs == FJsonDefs.get()) {
        JsonDefs = nullptr;
        JsonDefsRoot = nullptr;
    }
}

void TZelVerifyForm::FormCreate()
{
    // The definitions are parsed once; a resource that is not a JSON object leaves them unset.
    nlohmann::ordered_json defs = LoadJsonDefs();
    if (defs.is_object()) {
        // The definitions move to the heap and keep their address until the form is destroyed,
        // which is what allows the globals to hold plain pointers to them.
        FJsonDefs = std::make_unique<nlohmann::ordered_json>(std::move(defs));
        JsonDefs = FJsonDefs.get();
        JsonDefsRoot = JsonDefs;
    } else {
        JsonDefs = nullptr;
        JsonDefsRoot = nullptr;
    }
    // The form owns both objects through plain pointers and deletes them in its destructor.
    ZEL_PAGE130 = new TZEL_Page130;
    Errors = new TError;
    DebugFlag = false;
}

void TZelVerifyForm::BuildMenu()
{
    QMenu *n1 = menuBar()->addMenu(QStringLiteral("　功能表選項　"));
    n1->setObjectName(QStringLiteral("N1"));
    // The object name is the key by which MenuItem finds an action later. N3Click looks up "N3" to
    // disable the item during a run, so the name here and the one there must stay the same.
    auto add = [this](QMenu *menu, const char *name, const QString &caption,
                      void (TZelVerifyForm::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add(n1, "N3", QStringLiteral("前端審核及申報上傳 &Verify"), &TZelVerifyForm::N3Click);
    n1->addSeparator()->setObjectName(QStringLiteral("N4"));
    add(n1, "Print1", QStringLiteral("列  印  報  表  &Print"), &TZelVerifyForm::Print1Click);
    add(n1, "Print2", QStringLiteral(" 列印申報成功收執聯"), &TZelVerifyForm::Print2Click);
    n1->addSeparator()->setObjectName(QStringLiteral("N8"));
    n1->addSeparator()->setObjectName(QStringLiteral("N5"));
    add(n1, "Exit1", QStringLiteral("離              開 &Exit"), &TZelVerifyForm::Exit1Click);
    QMenu *n2 = menuBar()->addMenu(QStringLiteral("　說　　明　"));
    n2->setObjectName(QStringLiteral("N2"));
    add(n2, "N6", QStringLiteral("使　用　說　明"), &TZelVerifyForm::N6Click);
    add(n2, "N7", QStringLiteral("版　本　說　明"), &TZelVerifyForm::N7Click);
    add(n2, "N9", QStringLiteral("簡易認證密碼申請"), &TZelVerifyForm::N9Click);
    add(n2, "N10", QStringLiteral("網路申報狀況查詢"), &TZelVerifyForm::N10Click);
}

QAction *TZelVerifyForm::MenuItem(const QString &name) const
{
    // The search goes through all descendants, which it must, as the actions belong to the menus
    // and not directly to the form. The result is null when no action has the name.
    return findChild<QAction *>(name);
}

void TZelVerifyForm::Clear()
{
    ZEL_PAGE130->Clear();
}
void TZelVerifyForm::Verify()
{
    ZEL_PAGE130->Verify();
}

void TZelVerifyForm::SetData()
{
    BindK01Cards(*ZEL_PAGE130, *dmAllPages);
}

// Full-width spaces (U+3000) are removed everywhere, ordinary ones only at the ends. A text of
// U+3000, "A B", U+3000, "C" and a space becomes "A BC".
QString TZelVerifyForm::trimAll(const QString &inS)
{
    QString out = inS;
    out.remove(QChar(0x3000));
    return plat::trim(out);
}

void TZelVerifyForm::PrintPRC117()
{
    // ShowVerifyResult gets here before VerifyWorkCopy's scope exit calls CloseK01RecordFile, so
    // the three record sources are used while that file is still held.
    PrintPRC117Notice(*dmAllPages->srPage13C1, *dmAllPages->srPage13C2, *dmAllPages->srPage13C3);
}

void TZelVerifyForm::Print1Click()
{
    // main sets the printer after this form is built and clears it when the event loop ends;
    // outside that time the item does nothing.
    if (VerifyPrinter)
        plat::presenter().execDialog(VerifyPrinter);
}
void TZelVerifyForm::Print2Click()
{
    ShowReceiptSelect(QStringLiteral("K01"));
}
void TZelVerifyForm::Exit1Click()
{
    close();
}

void TZelVerifyForm::OpenAuthorityPage(const QString &path)
{
    // Failures of the desktop's opener are not reported.
    try {
        // The path is appended to the address as it is, so it has to begin with a slash.
        plat::shellOpener().openUrl(QUrl(AuthorityWebAddress() + path));
    } catch (const Exception &) {
    }
}

void TZelVerifyForm::N6Click()
{
    ShowInfoMsg(QStringLiteral("請按下 ok 鍵，至電子報繳稅網站下載使用說明help檔參閱"));
    OpenAuthorityPage(QStringLiteral("/alltax.html?id=4"));
}

void TZelVerifyForm::N9Click()
{
    OpenAuthorityPage(QStringLiteral("/password.html"));
}
void TZelVerifyForm::N10Click()
{
    OpenAuthorityPage(QStringLiteral("/alltax-declare.html?id=4"));
}

void TZelVerifyForm::InportError()
{
    // The findings are brought from the rule object into Errors first; the count below decides
    // between the clean text and the list.
    ImportK01Errors(*Errors, *ZEL_PAGE130);
    if (Errors->Count() == 0) {
        ShowInfoMsg(CleanVerifyText(dmAllPages->FMainBAN, dmAllPages->TxtExt));
        return;
    }
    ShowErrorList(*Errors, QStringLiteral("2"), Errors->Count());
    ShowErrorMsg(QStringLiteral("【申 報 檔 案﹝資 料 內 容﹞發 現 錯 誤】"));
}

void TZelVerifyForm::displayErrorMsg(QObject *, const TFormatReport &Msg)
{
    // The sender plays no part; the parameter is there for the FormatReport callback that
    // VerifyWorkCopy sets up.
    ShowMsgList(Msg);
}

void TZelVerifyForm::N7Click()
{
    if (frmVeriVersion)
        plat::presenter().execDialog(frmVeriVersion);
}
