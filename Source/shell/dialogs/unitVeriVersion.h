#pragma once

#include "DialogBase.h"

#include <QString>

#include <memory>

class TGradBtn;
class TJRBCaption;
class TVersionControl;

// The version window: the program's name, version and filing period, and whom to ask. Created
// at start-up (which logs the version run) and shown modally from the menu.
class TfrmVeriVersion final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVeriVersion)

public:
    explicit TfrmVeriVersion(QWidget *parent);
    ~TfrmVeriVersion() override;

    TJRBCaption *capSystemName = nullptr;
    TJRBCaption *capVersion = nullptr;
    TJRBCaption *capPeriod = nullptr;
    TGradBtn *CloseButton = nullptr;
    TGradBtn *GradBtn1 = nullptr; // the version check, hidden

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void BuildLeftColumn();
    void BuildRightColumn();

    std::unique_ptr<TVersionControl> VersionControl1;
};

// " %3d年%3d月%3d日至%3d年%3d月%3d日" of the two ROC dates (yyymmdd).
QString VersionPeriodText(const QString &periodStart, const QString &periodEnd);
// The first day of the filing period.
QString FilingPeriodStart();
