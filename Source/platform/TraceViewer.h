#pragma once

#include <QString>

// Stand-in for sending a trace text to another program's window (WM_COPYDATA): the viewer
// listens on a local socket named after its window class, in the user's own runtime folder.
// One message: a 4-byte little-endian length, then the text as UTF-16LE with its terminating
// zero; the viewer answers one byte, non-zero for "taken". Tests install a fake.
namespace plat {

class TraceViewerChannel
{
public:
    virtual ~TraceViewerChannel() = default;
    // Whether a viewer listens under the class name (else the window name).
    virtual bool viewerPresent(const QString &className, const QString &windowName) = 0;
    // The viewer's answer; false when no viewer listens.
    virtual bool send(const QString &text, const QString &className, const QString &windowName) = 0;
};

TraceViewerChannel &traceViewer();                // the installed channel, else the socket one
void setTraceViewer(TraceViewerChannel *channel); // not owned; nullptr: the socket one

// The socket a viewer of that name listens on (characters other than letters, digits, ".",
// "_" and "-" become "_").
QString traceViewerSocketPath(const QString &name);

} // namespace plat
