#pragma once

#include <QDialog>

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
