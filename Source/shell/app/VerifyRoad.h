#pragma once

#include "K01Verification.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;

// The process exit code a verification stores: 1 without content errors, 0 with them.
extern int ExitCode;

// The progress form of the content rules ("列表進度").
class TfrmPrintProgress final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPrintProgress(QWidget *parent);
    QLabel *labInfo = nullptr;
    QProgressBar *pbrPrint = nullptr;
};

// Copies the file's bytes into the work copy target through CopyToWorkCopy: created
// exclusively and owner-only. Raises Exception when either file cannot be used.
void CopyFileInto(const QString &source, const QString &target);

// The steps that the verify road and the print window take alike to read a K01 file.

// The K01 file chosen in the open dialog (started in the program's parent folder), or empty
// when the dialog was cancelled.
QString ChooseK01File(const QString &caption, const QStringList &filters);
// Puts the chosen K01 file into the work copy: copied when it is a plain K01 file of ban,
// otherwise deciphered under the tax registration number that the tax-number dialog (centred
// on mainForm) asks for. False when that dialog was cancelled; raises when the file cannot be
// copied or deciphered (a wrong number raises the decipher's text).
bool CopyOrDecipherK01(const QString &chosen, const QString &ban, const QString &workCopy, QWidget *mainForm);
