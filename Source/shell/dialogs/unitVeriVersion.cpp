#include "unitVeriVersion.h"

#include "BuildInfo.h"

#include "DialogKit.h"
#include "GradBtn.h"
#include "JRBCaption.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerCtrls.h"

#include <QGuiApplication>
#include <QShowEvent>

namespace {
// The application title: the program's title as start-up set it.
QString ApplicationTitle()
{
    return SystemTitle.isEmpty() ? ProgramTitle() : SystemTitle;
}

constexpr int kLeft = 6;
constexpr int kLeftWidth = 128;
constexpr int kRight = 138;
constexpr int kRightWidth = 527;
constexpr int kRowHeight = 32;
constexpr int kNoteHeight = 21;

TJRBCaption *AddBox(QWidget *parent, const QString &text, const QRect &geometry, TColor fontColor)
{
    auto *box = new TJRBCaption(parent);
    box->SetAutoSize(false);
    box->SetAutoSetCaption(false);
    box->SetShowAccelChar(false);
    box->SetTransparent(false);
    box->setFont(FormFont(QStringLiteral("標楷體"), 19));
    box->SetFontColor(fontColor);
    box->SetCaption(text);
    box->SetBounds(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return box;
}

QList<int> RocParts(const QString &rocDate)
{
    return {plat::strToIntDef(rocDate.mid(0, 3), 0), plat::strToIntDef(rocDate.mid(3, 2), 0),
            plat::strToIntDef(rocDate.mid(5, 2), 0)};
}

} // namespace

QString VersionPeriodText(const QString &periodStart, const QString &periodEnd)
{
    const QList<int> a = RocParts(periodStart);
    const QList<int> b = RocParts(periodEnd);
    return plat::format(QStringLiteral(" %3d年%3d月%3d日至%3d年%3d月%3d日"),
                        {qint64(a[0]), qint64(a[1]), qint64(a[2]), qint64(b[0]), qint64(b[1]), qint64(b[2])});
}

QString FilingPeriodStart()
{
    return QStringLiteral("1150501");
}

TfrmVeriVersion::TfrmVeriVersion(QWidget *parent)
    : plat::DialogBase(parent), VersionControl1(std::make_unique<TVersionControl>())
{
    setObjectName(QStringLiteral("frmVeriVersion"));
    setWindowTitle(QStringLiteral("版本說明"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(671, 283);
    BuildLeftColumn();
    BuildRightColumn();

    CloseButton = new TGradBtn(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setGeometry(5, 244, 325, 34);
    CloseButton->SetCaption(QStringLiteral("結　　　　　束"));
    GradBtn1 = new TGradBtn(this);
    GradBtn1->setObjectName(QStringLiteral("GradBtn1"));
    GradBtn1->setGeometry(340, 244, 325, 34);
    GradBtn1->SetCaption(QStringLiteral("版   本   檢   查"));
    for (TGradBtn *button : {CloseButton, GradBtn1})
        button->setFont(FormFont(QStringLiteral("標楷體"), 18, true));
    WireHoverColours(CloseButton, THoverScheme::CloseButton);
    WireHoverColours(GradBtn1, THoverScheme::OtherButton);
    CloseButton->OnClick = [this](QObject *) { setModalResult(plat::mrCancel); };
    GradBtn1->OnClick = [](QObject *) {};

    FormCreate();
}

TfrmVeriVersion::~TfrmVeriVersion() = default;

void TfrmVeriVersion::BuildLeftColumn()
{
    const QStringList titles{QStringLiteral("系 統 名 稱"), QStringLiteral("版 　 　 本"),
                             QStringLiteral("申 報 期 間")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *box = AddBox(this, titles[i], QRect(kLeft, 6 + i * 36, kLeftWidth, kRowHeight), clNavy);
        box->SetColor(clSilver);
        box->SetAlignment(taCenter);
        box->SetBevelOuter(bvRaised);
    }
    auto *notes =
        AddBox(this, QStringLiteral("說 　 　 明"), QRect(kLeft, 114, kLeftWidth, 6 * kNoteHeight), clNavy);
    notes->SetColor(clSilver);
    notes->SetAlignment(taCenter);
    notes->SetBevelOuter(bvRaised);
}

void TfrmVeriVersion::BuildRightColumn()
{
    capSystemName = AddBox(this, QString(), QRect(kRight, 6, kRightWidth, kRowHeight), clRed);
    capVersion = AddBox(this, QString(), QRect(kRight, 42, kRightWidth, kRowHeight), clBlue);
    capPeriod = AddBox(this, QString(), QRect(kRight, 78, kRightWidth, kRowHeight), clOlive);
    capSystemName->setObjectName(QStringLiteral("capSystemName"));
    capVersion->setObjectName(QStringLiteral("capVersion"));
    capPeriod->setObjectName(QStringLiteral("capPeriod"));
    const QStringList notes{
        QStringLiteral(" 稅務申報問題請洽各地區國稅局或分局(稽徵所)"),
        QStringLiteral(" 軟體操作問題請電Quendra股份有限公司"),
        QStringLiteral(" 電話：") + SupportTelephone(),
        QStringLiteral(" 傳真：") + SupportFax(),
        QStringLiteral(" 電子郵件：") + SupportEmail(),
        QStringLiteral(" 網址：") + AuthorityWebAddress(),
    };
    for (int i = 0; i < notes.size(); ++i)
        AddBox(this, notes[i], QRect(kRight, 114 + i * kNoteHeight, kRightWidth, kNoteHeight), clGreen);
    for (TJRBCaption *box : {capSystemName, capVersion, capPeriod})
        box->SetBevelOuter(bvLowered);
    for (QObject *child : children()) {
        if (auto *box = qobject_cast<TJRBCaption *>(child); box && box->x() == kRight)
            box->SetAlignment(taLeftJustify);
    }
}

void TfrmVeriVersion::FormCreate()
{
    VersionControl1->BeginLoading();
    VersionControl1->EndLoading(); // reads the program file's version record
    const TVersionControl &v = *VersionControl1;
    WriteActionLog(QStringLiteral("執行版次: ") + ApplicationTitle() + QStringLiteral(" - 第 ") +
                   plat::format(QStringLiteral("%d.%.02d %.3d%.4d"),
                                {qint64(v.FileVersionMajor()), qint64(v.FileVersionMinor()),
                                 qint64(v.FileVersionRelease()), qint64(v.FileVersionBuild())}));
}

void TfrmVeriVersion::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

void TfrmVeriVersion::FormShow()
{
    const TVersionControl &v = *VersionControl1;
    capPeriod->SetCaption(VersionPeriodText(FilingPeriodStart(), FilingPeriodEnd));
    capVersion->SetCaption(QStringLiteral(" 第 ") +
                           plat::format(QStringLiteral("%d.%.02d"),
                                        {qint64(v.FileVersionMajor()), qint64(v.FileVersionMinor())}) +
                           QStringLiteral(" 版"));
    capSystemName->SetCaption(QStringLiteral(" ") + ApplicationTitle());
    GradBtn1->hide();
    CloseButton->setGeometry(5, CloseButton->y(), 660, CloseButton->height());
}
