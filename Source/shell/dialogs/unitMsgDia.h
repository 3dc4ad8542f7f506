#pragma once

#include "DialogBase.h"
#include "LineListView.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmMsgDialog;
}
class TFormatReport;
class TLineListView;

// The message list window: the format check's reports as read-only text.
class TfrmMsgDialog final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmMsgDialog)

public:
    explicit TfrmMsgDialog(QWidget *parent);
    ~TfrmMsgDialog() override;

    TLineListView *Memo1() const;
    // The text with every line cut into pieces of charsPerLine characters (the last piece of a
    // line holds its rest), the pieces joined by CR LF; an empty line stays one empty piece.
    static QString shrinkString(const QString &text, int charsPerLine);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmMsgDialog> ui;
};

// Shows the text in the message list window (created on first use and kept), modally.
void ShowMsgList(const QString &text);
// The same with the report of a format check, however long, read line by line.
void ShowMsgList(const TFormatReport &report);
// Frees the window (at the end of the run).
void FreeMsgList();
