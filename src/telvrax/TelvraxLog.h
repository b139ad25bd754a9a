#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The component's communication log, Telvrax.log in the temporary folder:
// while enabled, every line sent to the modem (">>") and received from it
// ("<<") with a time stamp to the millisecond, plus the driver's own notes
// ("--"). Control and non-ASCII bytes are written as \xHH, so the file stays
// one line per line and can be replayed by the tests' fake modem.
class TelvraxLog
{
public:
    explicit TelvraxLog(const QString &path = defaultPath());

    static QString defaultPath();
    QString path() const { return m_file.fileName(); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void sent(const QByteArray &line);
    void received(const QByteArray &line);
    void note(const QString &text);

    // The printable form used in the file: bytes outside 0x20..0x7E as \xHH.
    static QByteArray escaped(const QByteArray &bytes);

private:
    void write(const char *marker, const QByteArray &text);

    QFile m_file;
    bool m_enabled = false;
};
