#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The component's communication log, Telvrax.log in the user's own state
// folder (defaultPath): while enabled, every line sent to the modem (">>")
// and received from it ("<<") with a time stamp to the millisecond, plus the
// driver's own notes ("--"). Control and non-ASCII bytes are written as
// \xHH, so the file stays one line per line and can be replayed by the
// tests' fake modem.
//
// It holds whole messages, so it is the user's alone: the folder is made
// 0700, the file is created 0600, and a symbolic link in its place (or a
// file of another user) is refused rather than followed; the log is then
// simply not written. Passwords of a line (AT+CPIN, AT+CPWD, AT+CLCK) are
// written as "***".
class TelvraxLog
{
public:
    explicit TelvraxLog(const QString &path = defaultPath());

    // $XDG_STATE_HOME/Vardeck/Telvrax.log (~/.local/state/Vardeck when the
    // variable is unset); on other systems the per-user cache folder.
    static QString defaultPath();
    QString path() const { return m_file.fileName(); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void sent(const QByteArray &line);
    void received(const QByteArray &line);
    void note(const QString &text);

    // The printable form used in the file: bytes outside 0x20..0x7E as \xHH.
    static QByteArray escaped(const QByteArray &bytes);
    // The line with the arguments of password commands replaced by "***".
    static QByteArray withoutSecrets(const QByteArray &line);

private:
    bool open();
    void write(const char *marker, const QByteArray &text);

    QFile m_file;
    bool m_enabled = false;
};
