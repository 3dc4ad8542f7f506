#pragma once

#include "Component.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The older format of enciphered K01 files, a block chaining over MD5 digests of the
// password (the tax registration number) and a key constant. The program only reads it; its
// encryption exists so that test files can be made. Every public operation ends in
// EncryptStream or DecryptStream, so a subclass that overrides the pair changes the format of
// all of them. Failures raise EStreamError; each operation replaces the result, and a failed
// one leaves it empty.
class TCBCEncrypt : public TComponent
{
public:
    explicit TCBCEncrypt(TComponent *Owner = nullptr);
    ~TCBCEncrypt() override;

    // The password in the ANSI code page.
    const QByteArray &PW() const { return FPW; }
    void SetPW(const QByteArray &Value) { FPW = Value; }
    // The file operations ask for their file names through the presenter's dialogs.
    bool UseDialog() const { return FUseDialog; }
    void SetUseDialog(bool Value) { FUseDialog = Value; }
    const QString &DialogDefaultExt() const { return FDialogDefaultExt; }
    void SetDialogDefaultExt(const QString &Value) { FDialogDefaultExt = Value; }
    // "description|pattern|..."; empty: all files.
    const QString &DialogFilter() const { return FDialogFilter; }
    void SetDialogFilter(const QString &Value) { FDialogFilter = Value; }
    const QString &DialogTitle() const { return FDialogTitle; }
    void SetDialogTitle(const QString &Value) { FDialogTitle = Value; }

    void EncryptByFile(const QString &FilePathWithName);
    void EncryptByFile();
    void EncryptByString(const QByteArray &data);
    void EncryptByStream(QIODevice &Stream);
    void DecryptByFile(const QString &FilePathWithName);
    void DecryptByFile();
    void DecryptByString(const QByteArray &data);
    void DecryptByStream(QIODevice &Stream);
    // Writes the result through a temporary file renamed over the target.
    void SaveToFile(const QString &FileName);
    void SaveToFile();
    void SaveToStream(QIODevice &Stream);
    // The result read in the ANSI code page.
    QString getString() const;
    const QString &getInputFileName() const { return FInputFileName; }
    const QString &getOutputFileName() const { return FOutputFileName; }

protected:
    // Input from its start into FDesStream; the input's position is set to 0 afterwards.
    virtual void EncryptStream(QIODevice &Input);
    virtual void DecryptStream(QIODevice &Input);

    QByteArray FSurStream; // the last input
    QByteArray FDesStream; // the last result

private:
    QString ChooseOpenFile(bool &Chosen) const;
    void RunOnFile(const QString &FileName, bool Encrypting);

    QByteArray FPW;
    bool FUseDialog = false;
    QString FDialogDefaultExt;
    QString FDialogFilter;
    QString FDialogTitle;
    QString FInputFileName;
    QString FOutputFileName;
};
