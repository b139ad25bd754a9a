#pragma once

#include <QString>

class Log;

// Scope object writing matching entry and exit lines for a named procedure:
//   "[frmMain]    --> Form_Load()"  ...  "[frmMain]    <-- Form_Load() exit"
//   "-->     Connect()"             ...  "<--     Connect() exit"
// The exit line is written when the object goes out of scope, also when the
// procedure is left through an exception. A LogMethod never named writes no
// exit line.
class LogMethod
{
public:
    explicit LogMethod(Log &log);
    LogMethod(Log &log, const QString &className, const QString &procedureName); // Trace(...)
    ~LogMethod();
    LogMethod(const LogMethod &) = delete;
    LogMethod &operator=(const LogMethod &) = delete;

    // Stores the procedure name and writes the entry line.
    void SetName(const QString &procedureName);
    // Stores the class name, then SetName(procedureName).
    void Trace(const QString &className, const QString &procedureName);

private:
    QString line(const QString &arrow, const QString &suffix) const;

    Log &m_log;
    QString m_procedureName;
    QString m_className;
    bool m_named = false;
};
