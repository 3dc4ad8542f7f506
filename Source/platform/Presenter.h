#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Every message box and modal dialog of the program goes through the one presenter: the
// program installs the Qt presenter, tests a scripted one.
namespace plat {

enum class MsgIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};

enum MsgButton : unsigned
{
    NoButton = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    Close = 1u << 7,
};

struct MessageBoxRequest
{
    QString caption;
    QString text; // plain text, never interpreted as markup
    unsigned buttons = Ok;
    MsgIcon icon = MsgIcon::None;
    MsgButton defaultButton = NoButton;
};

struct FileDialogRequest
{
    enum Kind
    {
        Open,
        Save,
        Folder
    };
    Kind kind = Open;
    QString caption;
    QString directory;
    QString fileName;
    QStringList filters; // "說明 (*.K01)"
    QString defaultSuffix;
    bool confirmOverwrite = true;
};

struct PrinterChoice
{
    QString printerName; // empty: the default printer
    int copies = 1;
    int fromPage = 0; // 0: all pages
    int toPage = 0;
    bool landscape = false;
};

class Presenter
{
public:
    virtual ~Presenter() = default;
    // The button the user chose.
    virtual MsgButton messageBox(const MessageBoxRequest &request) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest &request) = 0;
    // Whether to print; the choice may be changed by the user.
    virtual bool printDialog(PrinterChoice &choice) = 0;
    // Runs a modal dialog (a QDialog) and returns its result code.
    virtual int execDialog(QObject *dialog) = 0;
    // Shows a non-modal window (a QWidget).
    virtual void showWindow(QObject *window) = 0;
};

Presenter &presenter();
void setPresenter(Presenter *presenter); // not owned; nullptr: none (any use then aborts loudly)

} // namespace plat
