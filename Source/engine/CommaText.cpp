/*
 * Turns values into comma text: CommaTextValue quotes a value in which NeedsQuotes finds a
 * character that would split or blur the line, and CommaText joins the results.
 */
#include "CommaText.h"

namespace {
bool NeedsQuotes(const QString &value)
{
    for (const QChar c : value) {
        if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(','))
            return true;
    }
    return false;
}
} // namespace

QString CommaTextValue(const QString &Value)
{
    if (!NeedsQuotes(Value))
        return Value;
    QString inner = Value;
    // Inner quotes are doubled before the enclosing ones go on: a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString CommaText(const QStringList &Values)
{
    if (Values.size() == 1 && Values.front().isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < Values.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CommaTextValue(Values[i]);
    }
    return line;
}
