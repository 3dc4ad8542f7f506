#include "unitMsgDia.h"

#include "ui_TfrmMsgDialog.h"

#include "DialogKit.h"
#include "LongText.h"
#include "MediaFormat.h"
#include "Presenter.h"

#include <QPointer>
#include <QShowEvent>

namespace {
QPointer<TfrmMsgDialog> g_window;
} // namespace

TfrmMsgDialog::TfrmMsgDialog(QWidget *parent)
    : plat::DialogBase(parent), ui(std::make_unique<Ui::TfrmMsgDialog>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmMsgDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(497, 471);
    ui->Memo1->setFont(FormFont(QStringLiteral("細明體"), 16));
    ui->bbnClose->setFont(FormFont(QStringLiteral("標楷體"), 16, true));
    ui->bbnClose->setIcon(DialogGlyph(TDialogGlyph::Close));
    connect(ui->bbnClose, &QPushButton::clicked, this,
            [this] { runHandler([this] { setModalResult(plat::mrCancel); }); });
}

TfrmMsgDialog::~TfrmMsgDialog() = default;

TLineListView *TfrmMsgDialog::Memo1() const
{
    return ui->Memo1;
}

void TfrmMsgDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        CenterOnScreen(this);
    plat::DialogBase::showEvent(event);
}

QString TfrmMsgDialog::shrinkString(const QString &text, int charsPerLine)
{
    QStringList pieces;
    for (const QString &line : MemoLines(text)) {
        if (charsPerLine <= 0 || line.size() <= charsPerLine) {
            pieces.append(line);
            continue;
        }
        for (qsizetype at = 0; at < line.size(); at += charsPerLine)
            pieces.append(line.mid(at, charsPerLine));
    }
    return pieces.join(QStringLiteral("\r\n"));
}

namespace {
void ShowMsgLines(std::shared_ptr<const TTextLines> lines)
{
    if (!g_window)
        g_window = new TfrmMsgDialog(nullptr);
    g_window->Memo1()->clear();
    g_window->Memo1()->SetLines(std::move(lines));
    plat::presenter().execDialog(g_window.data());
}
} // namespace

void ShowMsgList(const QString &text)
{
    auto lines = std::make_shared<TJoinedLines>();
    lines->Append(text);
    ShowMsgLines(std::move(lines));
}

void ShowMsgList(const TFormatReport &report)
{
    auto lines = std::make_shared<TJoinedLines>();
    report.AppendTo(*lines);
    ShowMsgLines(std::move(lines));
}

void FreeMsgList()
{
    delete g_window.data();
}
