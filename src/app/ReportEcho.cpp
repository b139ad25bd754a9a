#include "ReportEcho.h"

#include "windows/KestalGUI.h"
#include "windows/ReportList.h"

#include "foundation/KestalUtil.h"

#include <cstdio>

ReportEcho::ReportEcho(ReportList &report, Writer writer, QObject *parent)
    : QObject(parent), m_report(report), m_writer(std::move(writer))
{
    connect(&m_report, &ReportList::currentLineChanged, this,
            [this](int index, bool) { lineWritten(index); });
}

bool ReportEcho::IsWanted(const QString &commandLineFile, const QString &platformName)
{
    return !commandLineFile.isEmpty() && IsScreenlessPlatform(platformName);
}

void ReportEcho::writeToStandardOutput(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // A reader at the other end of a pipe sees each line as it comes.
    std::fflush(stdout);
}

void ReportEcho::lineWritten(int index)
{
    // Every append selects the line it wrote, which is the last one; any
    // other selection, or one that changes nothing, is not a new line.
    if (index < 0 || index != m_report.lineCount() - 1)
        return;
    const QString text = m_report.lineText(index);
    if (index == m_lastIndex && text == m_lastText)
        return;
    m_lastIndex = index;
    m_lastText = text;
    // The report's lines hold no control character already; whatever the
    // writer is, a terminal reading standard output must not get one.
    m_writer(EscapeControlChars(text));
}
