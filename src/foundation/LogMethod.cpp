/*
 * Writes the entry line as soon as a name is set and the exit line from the destructor, both built
 * by line() so that they match. It keeps a reference to the log, which must therefore outlive it.
 */
#include "LogMethod.h"

#include "Log.h"

namespace {
constexpr int ClassColumnWidth = 13;
}

LogMethod::LogMethod(Log &log) : m_log(log)
{}

LogMethod::LogMethod(Log &log, const QString &className, const QString &procedureName) : m_log(log)
{
    Trace(className, procedureName);
}

LogMethod::~LogMethod()
{
    if (!m_named)
        return;
    try {
        m_log.PrintLog(line(QStringLiteral("<-- "), QStringLiteral("() exit")));
    } catch (...) {
        // A destructor must not throw; the log has already reported its failure.
    }
}

void LogMethod::SetName(const QString &procedureName)
{
    // A second call writes another entry line, but the single exit line carries the last name.
    m_procedureName = procedureName;
    m_named = true;
    m_log.PrintLog(line(QStringLiteral("--> "), QStringLiteral("()")));
}

void LogMethod::Trace(const QString &className, const QString &procedureName)
{
    m_className = className;
    SetName(procedureName);
}

QString LogMethod::line(const QString &arrow, const QString &suffix) const
{
    if (m_className.isEmpty())
        return arrow + QStringLiteral("    ") + m_procedureName + suffix;
    // "[frmMain]" is padded from 9 to 13 characters, so arrows line up for class names of up to
    // eleven letters.
    return (QLatin1Char('[') + m_className + QLatin1Char(']')).leftJustified(ClassColumnWidth) + arrow +
           m_procedureName + suffix;
}
