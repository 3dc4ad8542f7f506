#pragma once

#include <QString>

// The wait indicator of long work (loading a K01 file, an upload). The engine calls the
// routines below; they do nothing until the program installs its wait form, so the engine
// runs headless (benchmarks, tests) unchanged.
class TWaitIndicator
{
public:
    virtual ~TWaitIndicator() = default;
    // Shows the indicator with text (not modal for the caller: it returns at once).
    virtual void ShowWait(const QString &text) = 0;
    virtual void CloseWait() = 0;
    // The caption, in which loading reports its progress.
    virtual void SetWaitCaption(const QString &caption) = 0;
};

// The wait form's own caption.
inline const QString WaitCaption = QStringLiteral("請稍候...Wait...");

void ShowWait(const QString &text);
void CloseWait();
void SetWaitCaption(const QString &caption);
// "請稍候...Wait...(" + lineNo + ")": cheap enough to call for every line, because the caption is
// rebuilt a few times a second at most.
void SetWaitLineNo(qint64 lineNo);

// Installs the indicator (not owned; nullptr: none).
void SetWaitIndicator(TWaitIndicator *indicator);
TWaitIndicator *WaitIndicator();

// Shortest time between two captions of SetWaitLineNo, in milliseconds.
constexpr quint32 WaitCaptionIntervalMs = 250;
