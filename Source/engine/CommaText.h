#pragma once

#include <QString>
#include <QStringList>

// The comma text of the code tables and rule files: a value is enclosed in double quotes
// (inner double quotes doubled) when it holds a double quote, a comma, a blank or a control
// character; every other value, the empty one included, is written bare.
QString CommaTextValue(const QString &Value);
// The values joined by ","; a list of exactly one empty value is written as two double quotes
// so that the line does not read back as empty.
QString CommaText(const QStringList &Values);
