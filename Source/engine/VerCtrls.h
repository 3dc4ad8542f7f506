#pragma once

#include "Component.h"

#include <QString>

#include <memory>

// The fixed version record of a file, as the platform's version resource holds it: file
// version and product version, each as two 32-bit words of two 16-bit parts.
struct TFixedFileInfo
{
    quint32 dwFileVersionMS = 0;
    quint32 dwFileVersionLS = 0;
    quint32 dwProductVersionMS = 0;
    quint32 dwProductVersionLS = 0;
};

// Reads the version record of a file, by default the program itself. The program's record is
// compiled in; files of this platform carry none, so any other file reads 0 in every part.
class TVersionControl : public TComponent
{
public:
    explicit TVersionControl(TComponent *owner = nullptr);
    ~TVersionControl() override;

    const QString &FileName() const { return FFileName; }
    // A different name is stored and read at once.
    void SetFileName(const QString &fileName);
    virtual void ResetVersionInfo();
    bool HasVersionInfo() const { return FVersionInfoBuf != nullptr; }

    int FileVersionMajor() const;
    int FileVersionMinor() const;
    int FileVersionRelease() const;
    int FileVersionBuild() const;
    int ProductVersionMajor() const;
    int ProductVersionMinor() const;
    int ProductVersionRelease() const;
    int ProductVersionBuild() const;

    // The program's own record, as compiled in.
    static TFixedFileInfo ProgramVersionInfo();

protected:
    // An empty FileName becomes the program's own path.
    void Loaded() override;

private:
    std::unique_ptr<TFixedFileInfo> FVersionInfoBuf; // none: the file has no version record
    const TFixedFileInfo *FFixedFileInfo = nullptr;
    QString FFileName;
};
