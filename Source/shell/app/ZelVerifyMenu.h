#pragma once

#include <QMainWindow>
#include <QWidget>

#include <memory>

#include <nlohmann/json_fwd.hpp>

class QAction;
class QMenu;
class TError;
class TFormatReport;
class TZEL_Page130;
struct TK01VerifyResult;

// The background of the main window: white, the program's logo and the two columns of the
// information panel, anchored to the screen's size.
class TClientArea final : public QWidget
{
    Q_OBJECT

public:
    explicit TClientArea(QWidget *parent = nullptr);
    // The rows of the right and the left column as painted now.
    QStringList RightColumnRows() const;
    static QStringList LeftColumnRows();
    // The panel's origin (x0, y0) in client coordinates.
    QPoint PanelOrigin() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintClientArea(QPainter &painter);
    void DrawInfoPanel(QPainter &painter);
};

// The program's main window: the menu that starts every road, the parsed record
// definitions, the content-rule object and the content error list.
class TZelVerifyForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TZelVerifyForm)

public:
    explicit TZelVerifyForm(QWidget *parent = nullptr);
    ~TZelVerifyForm() override;

    TError *Errors = nullptr;
    TZEL_Page130 *ZEL_PAGE130 = nullptr;

    void SetData();
    void Clear();
    void Verify();
    void InportError();
    void PrintPRC117();
    static QString trimAll(const QString &inS);
    void displayErrorMsg(QObject *Sender, const TFormatReport &Msg);

    // Menu handlers.
    void N3Click();
    void Print1Click();
    void Print2Click();
    void Exit1Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void N10Click();

    QAction *MenuItem(const QString &name) const;
    TClientArea *ClientArea() const { return FClientArea; }

private:
    void FormCreate();
    void BuildMenu();
    void OpenAuthorityPage(const QString &path);
    void RunVerifyRoad();
    // The engine's verification of the work copy, and the windows of its outcome; filing is
    // the copy that the upload receives.
    void VerifyWorkCopy(const QString &chosen, const QString &workCopy, const QString &filing);
    void ShowVerifyStop(const TK01VerifyResult &result);
    void ShowVerifyResult(const TK01VerifyResult &result, const QString &filing);

    TClientArea *FClientArea = nullptr;
    std::unique_ptr<nlohmann::ordered_json> FJsonDefs;
    bool FVerifying = false;
};

// The program's one main window while it lives.
extern TZelVerifyForm *ZelVerifyForm;
// The version window, created at start-up and kept.
class TfrmVeriVersion;
extern TfrmVeriVersion *frmVeriVersion;
