/*
 * Remembers which stored message parts were handled, as hashed keys mapped to a counter that
 * orders them by last sighting. Open loads the map and must come first for changes to reach a
 * file. Contains only looks up, while Add and KeepOnly advance the counter, change the map and
 * call save. That trims the map to its limit and replaces the file whole.
 */
#include "HandledMessages.h"

#include "foundation/KestalError.h"
#include "foundation/StandardErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

constexpr char Header[] = "# Vardeck: stored messages handed over already. SIM, part, seen.";
constexpr int SimKeyHexLength = 16;
constexpr int PartKeyHexLength = 32;

QByteArray hashHex(const QByteArray &text, int hexLength)
{
    // Cutting the digest keeps lines short; the lengths are part of the file format, since Open
    // rejects keys of another length.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(hexLength);
}

bool isHex(const QByteArray &text, int length)
{
    // Lower case only, as toHex writes it.
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

qint32 writeFailure(const QString &path)
{
    // Works out a likely reason from the state of the disk after the failure: first the folder,
    // then the existing file's own permission, or the folder's when the file is yet to be created.
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return StandardError::PathNotFound;
    if (info.exists() ? !info.isWritable() : !folder.isWritable())
        return StandardError::PermissionDenied;
    return StandardError::PathFileAccessError;
}

} // namespace

HandledMessages::HandledMessages(int maxParts) : m_maxParts(std::max(1, maxParts))
{}

QByteArray HandledMessages::simKey(const QString &imsi)
{
    return hashHex("IMSI " + imsi.toLatin1(), SimKeyHexLength);
}

QByteArray HandledMessages::partKey(const QByteArray &storedPart)
{
    // Upper case: modems differ in how they write the same hex.
    return hashHex(storedPart.trimmed().toUpper(), PartKeyHexLength);
}

void HandledMessages::Open(const QString &path)
{
    m_path = path;
    m_seen.clear();
    // Reset with the map, then raised to the highest number read, so later changes sort after
    // everything loaded.
    m_clock = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        // The header needs no special case: it splits into more than three fields and is skipped
        // like any malformed line.
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool ok = false;
        const quint64 seen = fields.value(2).toULongLong(&ok);
        if (fields.size() != 3 || !ok || !isHex(fields.at(0), SimKeyHexLength) ||
            !isHex(fields.at(1), PartKeyHexLength))
            continue;
        const QByteArray key = fields.at(0) + ' ' + fields.at(1);
        // A key listed twice keeps its later number: 5 and then 3 leaves 5.
        m_seen[key] = std::max(m_seen.value(key), seen);
        m_clock = std::max(m_clock, seen);
    }
}

bool HandledMessages::Contains(const QString &imsi, const QByteArrayList &storedParts) const
{
    // Without this, all_of over no parts would be true and an unstored message would count as
    // handled.
    if (storedParts.isEmpty())
        return false;
    const QByteArray sim = simKey(imsi) + ' ';
    return std::all_of(storedParts.cbegin(), storedParts.cend(),
                       [&](const QByteArray &part) { return m_seen.contains(sim + partKey(part)); });
}

void HandledMessages::Add(const QString &imsi, const QByteArrayList &storedParts)
{
    if (storedParts.isEmpty())
        return;
    const QByteArray sim = simKey(imsi) + ' ';
    // One step per call, so all parts of a message share a number.
    ++m_clock;
    for (const QByteArray &part : storedParts)
        m_seen[sim + partKey(part)] = m_clock;
    save();
}

void HandledMessages::KeepOnly(const QString &imsi, const QList<QByteArrayList> &listed)
{
    // The trailing space completes the SIM field, so the prefix test below leaves other SIMs'
    // entries alone. An empty listing forgets every part of this SIM.
    const QByteArray sim = simKey(imsi) + ' ';
    QSet<QByteArray> stored;
    for (const QByteArrayList &parts : listed)
        for (const QByteArray &part : parts)
            stored.insert(sim + partKey(part));
    ++m_clock;
    bool changed = false;
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (!it.key().startsWith(sim)) {
            ++it;
        } else if (!stored.contains(it.key())) {
            // erase returns the next entry, so the loop advances only in the other branches.
            it = m_seen.erase(it);
            changed = true;
        } else {
            // Still stored: it must not be the first to go when the store is full.
            it.value() = m_clock;
            changed = true;
            ++it;
        }
    }
    if (changed)
        save();
}

void HandledMessages::save()
{
    QList<std::pair<quint64, QByteArray>> lines;
    lines.reserve(m_seen.size());
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it)
        lines.append({it.value(), it.key()});
    // Pairs compare by number first, so the oldest lead; equal numbers fall back to key order.
    // With a limit of 2000 and 2003 entries, the first 3 are dropped.
    std::sort(lines.begin(), lines.end());
    // Full: the parts seen least recently go.
    const qsizetype surplus = std::max<qsizetype>(0, lines.size() - m_maxParts);
    for (qsizetype i = 0; i < surplus; ++i)
        m_seen.remove(lines.at(i).second);
    lines.remove(0, surplus);
    // Tested after the trimming, so the limit holds in memory even when no file was opened.
    if (m_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QByteArray text = QByteArray(Header) + '\n';
    for (const auto &[seen, key] : lines)
        text += key + ' ' + QByteArray::number(seen) + '\n';
    QSaveFile file(m_path);
    // The old file is replaced only by a successful commit; an earlier failure leaves it as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        const qint32 number = writeFailure(m_path);
        raiseError(number, QStringLiteral("Vardeck.HandledMessages"),
                   StandardError::Description(number) + QStringLiteral(": <") + m_path + QLatin1Char('>'));
    }
}
