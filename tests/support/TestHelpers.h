#pragma once

#include "Exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

// Small helpers that many suites use.

// A text written in the source as UTF-8.
inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The message of the Exception that action raises; whenNothing when it raises none.
inline QString RaisedMessage(const std::function<void()> &action, const QString &whenNothing = QString())
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return whenNothing;
}

// The lines, each followed by CR LF.
inline QString CrLfLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}
