#pragma once

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>

// The messages stored on a SIM (or in the phone's memory) that the program
// has handed over already: journalled, reported, their remote command carried
// out. A modem keeps a message until it is deleted and hands it on again (a
// second indication for its index, every "Read SMS", a restart of the
// program or of the modem), so each one is remembered here, per SIM, and
// handled only once. Nothing is deleted from the SIM for it.
//
// A message is known by its stored parts (IncomingSms::StoredParts); it
// counts as handled when every part of it was. The file holds one line per
// part: "<SIM> <part> <seen>", the SIM as a hash of its IMSI and the part as
// a hash of its stored form (neither the subscriber's identity nor any text
// is kept), and a number that orders the lines by when they were last seen.
// It is written whole into a temporary file that replaces the old one, so a
// crash leaves one or the other. Bounded: a complete listing of a SIM forgets
// that SIM's parts no longer stored, and beyond maxParts the ones seen least
// recently go first.
class HandledMessages
{
public:
    static constexpr int DefaultMaxParts = 2000;

    explicit HandledMessages(int maxParts = DefaultMaxParts);

    // Reads the file at path and writes later changes there; a missing file
    // is an empty store, and a line that is not one of this store is skipped.
    void Open(const QString &path);
    QString path() const { return m_path; }

    // True when every part was handed over on this SIM (imsi "" when the
    // modem does not tell); false for a message that is not stored.
    bool Contains(const QString &imsi, const QByteArrayList &storedParts) const;
    // Remembers the parts and writes the file (its folder made when missing).
    // A file that cannot be written raises KestalError naming it; the parts
    // stay remembered for this run.
    void Add(const QString &imsi, const QByteArrayList &storedParts);
    // After a complete listing of the SIM: its parts that are not among the
    // listed ones (deleted meanwhile) are forgotten, the others seen now.
    void KeepOnly(const QString &imsi, const QList<QByteArrayList> &listed);

    int partCount() const { return int(m_seen.size()); }

private:
    static QByteArray simKey(const QString &imsi);
    static QByteArray partKey(const QByteArray &storedPart);
    void save();

    int m_maxParts;
    QString m_path;
    // "<SIM> <part>" -> when last seen (a number growing with every change)
    QHash<QByteArray, quint64> m_seen;
    quint64 m_clock = 0;
};
