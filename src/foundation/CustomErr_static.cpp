/*
 * Sorts error numbers with one signed range test, on which both the offset and the error text
 * rest.
 */
#include "CustomErr_static.h"

#include "KestalError.h"

bool IsCustomError(qint32 number)
{
    return number >= CustomErrorFirst && number <= CustomErrorLast;
}

qint32 CustomErrorOffset(qint32 number)
{
    // For example, -2147221497 - (-2147221504) = 7.
    return IsCustomError(number) ? number - CustomErrorFirst : number;
}

QString ErrToString(const ErrorRecord &error)
{
    QString text = QStringLiteral("Error #");
    if (IsCustomError(error.number))
        text += QString::number(CustomErrorOffset(error.number)) + QLatin1Char('(') +
                QString::number(error.number) + QLatin1Char(')');
    else
        text += QString::number(error.number);
    // An empty source drops " from " too, whereas ": " is added even before an empty description.
    if (!error.source.isEmpty())
        text += QStringLiteral(" from ") + error.source;
    text += QStringLiteral(": ") + error.description;
    return text;
}

void ReRaise(const ErrorRecord &error)
{
    throw KestalError(error);
}
