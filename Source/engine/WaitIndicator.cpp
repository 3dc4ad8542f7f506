/*
 * Forwards wait messages to one installed indicator and drops them while there is none. ShowWait
 * re-arms the throttle, so the first line number after it appears at once.
 */
#include "WaitIndicator.h"

#include "Clock.h"

namespace {
TWaitIndicator *g_indicator = nullptr;
quint32 g_lastCaptionTick = 0;
bool g_captionShown = false;
unsigned g_calls = 0;
} // namespace

void SetWaitIndicator(TWaitIndicator *indicator)
{
    g_indicator = indicator;
    g_captionShown = false;
}

TWaitIndicator *WaitIndicator()
{
    return g_indicator;
}

void ShowWait(const QString &text)
{
    g_captionShown = false;
    if (g_indicator)
        g_indicator->ShowWait(text);
}

void CloseWait()
{
    if (g_indicator)
        g_indicator->CloseWait();
}

void SetWaitCaption(const QString &caption)
{
    if (g_indicator)
        g_indicator->SetWaitCaption(caption);
}

void SetWaitLineNo(qint64 lineNo)
{
    if (!g_indicator)
        return;
    // Look at the clock only every 16 calls once a caption is up.
    if (g_captionShown && (++g_calls & 15u) != 0)
        return;
    const quint32 now = plat::clock().tickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000100
    // gives 272, so the caption is due.
    if (g_captionShown && now - g_lastCaptionTick < WaitCaptionIntervalMs)
        return;
    g_captionShown = true;
    g_lastCaptionTick = now;
    g_indicator->SetWaitCaption(WaitCaption + QLatin1Char('(') + QString::number(lineNo) + QLatin1Char(')'));
}
