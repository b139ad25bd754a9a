#pragma once

#include <QObject>
#include <QString>

#include <functional>

class ReportList;

// Copies every line the report writes (as shown, time stamp included) to a
// writer, standard output by default: a headless unattended run has no
// window, and its report is what a script or cron mail shows. A line that
// replaces the one before (a provisional line, the countdown) is written
// again in its new form.
class ReportEcho : public QObject
{
    Q_OBJECT
public:
    using Writer = std::function<void(const QString &line)>;

    explicit ReportEcho(ReportList &report, Writer writer = writeToStandardOutput, QObject *parent = nullptr);

    // Whether a run should echo: unattended (a command-line file) on a
    // platform without a screen (QT_QPA_PLATFORM offscreen or minimal).
    static bool IsWanted(const QString &commandLineFile, const QString &platformName);
    static void writeToStandardOutput(const QString &line);

private:
    void lineWritten(int index);

    ReportList &m_report;
    Writer m_writer;
    int m_lastIndex = -1;
    QString m_lastText;
};
