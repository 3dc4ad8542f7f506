#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

// The process exit code a verification stores: 1 without content errors, 0 with them.
extern int ExitCode;

// The wait form's text while the chosen file loads.
inline const QString LoadingWaitText = QStringLiteral("申報資料檔案讀取中...請稍候...");

// The confirmation box's message after a verification without content errors: the file's
// name, then what may be done with the file for verify type "1" (upload or hand it in) or "2".
QString CleanVerifyMessage(const QString &MainBAN, const QString &TxtExt, const QString &VerifyTp);

// The progress form of the content rules ("列表進度").
class TfrmPrintProgress final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPrintProgress(QWidget *parent);
    QLabel *labInfo = nullptr;
    QProgressBar *pbrPrint = nullptr;
};

// Copies the file's bytes into target (created or emptied; its permissions are kept).
// Raises Exception when either file cannot be used.
void CopyFileInto(const QString &source, const QString &target);
