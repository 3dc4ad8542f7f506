#pragma once

#include "DialogBase.h"
#include "LineListView.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmErrorDialog;
}
class QPushButton;
class TError;
class TTextLines;

// The error-list window: the heading, the error lines and the count of a verification as one
// read-only text, which can be written as the error-list PDF or saved as a text file.
class TfrmErrorDialog final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmErrorDialog)

public:
    explicit TfrmErrorDialog(QWidget *parent);
    ~TfrmErrorDialog() override;

    TLineListView *Memo1() const;
    QPushButton *BitBtn1() const; // print (the PDF)
    QPushButton *BitBtn3() const; // save
    QPushButton *BitBtn2() const; // close
    // The lines of the list as the window holds them.
    QStringList MemoLinesOf() const;

    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn2Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormResize();

    std::unique_ptr<Ui::TfrmErrorDialog> ui;
};

// The window of the run (made at start-up; made here when it does not exist yet).
extern TfrmErrorDialog *frmErrorDialog;
void CreateErrorDialog(QWidget *parent = nullptr);
void FreeErrorDialog();

// Fills the window with the list and shows it modally: Kind "1" the format error list, any
// other kind the content error list.
void ShowErrorList(const QString &ErrorText, const QString &Kind, int Count);
// The same with the composed text of an error list (ComposeErrorStr), however long: its lines
// are composed only as they are shown, saved or printed.
void ShowErrorList(const TError &Errors, const QString &Kind, int Count);
// The list as ShowErrorList shows it, each line ended by CR LF.
QString BuildErrorList(const QString &ErrorText, const QString &Kind, int Count);
// The lines of the list as the window holds them.
std::shared_ptr<const TTextLines> ErrorListLines(const QString &ErrorText, const QString &Kind, int Count);
std::shared_ptr<const TTextLines> ErrorListLines(const TError &Errors, const QString &Kind, int Count);

// Two blanks, 92 "=", an ideographic space.
QString ErrorListSeparator();
// Lines 1 to 10 of the list (heading, file, version, date, business number, column titles).
QString BuildErrorListHeader(const QString &Kind, const QString &Separator);
// The closing part: separator, the count, separator, the closing sentence.
QString BuildErrorListFooter(const QString &Separator, int Count);

// The saved text file: the lines, each ended by CR LF, in the ANSI code page; as UTF-8 with a
// byte-order mark when the code page cannot represent every character.
QByteArray ErrorListFileBytes(const QStringList &lines);
// Writes that file a piece at a time through the safe writer, letting the windows repaint.
void WriteErrorListFile(const QString &fileName, const TTextLines &lines);

// Where the buttons stand for a client width on a screen of a width.
struct TErrorListButtonGeometry
{
    int left1, width1; // BitBtn1
    int left3, width3; // BitBtn3
    int left2, width2; // BitBtn2
};
TErrorListButtonGeometry ErrorListButtonLayout(int clientWidth, int screenWidth);
