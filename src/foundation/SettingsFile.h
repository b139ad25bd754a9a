#pragma once

#include <QString>

#include <memory>

class IniDocument;

// One settings file held in memory: read once when made, then read and changed any number of times, and
// written back by Save with one atomic replacement. The file rules are those of SettingsStore, which makes
// one of these for each of its operations; a caller that reads or writes many keys together (the settings
// at start and at save, a window placement) keeps one for all of them, so a large file is read once rather
// than once per key.
//
// Failures raise KestalError with the store's numbers: 5 for a bad name or a missing key or section on
// delete, 75 when the file cannot be read (when made) or written (Save).
class SettingsFile
{
public:
    // Reads path; a missing file (or one in a folder that does not exist) is an empty one. A read-only file
    // takes changes in memory but refuses to Save them.
    explicit SettingsFile(const QString &path, bool readOnly = false);
    ~SettingsFile();
    SettingsFile(SettingsFile &&) noexcept;
    SettingsFile &operator=(SettingsFile &&) noexcept;

    QString path() const { return m_path; }

    // As SettingsStore's operations of the same names, on the copy in memory.
    QString ReadSetting(const QString &section, const QString &key,
                        const QString &defaultValue = QString()) const;
    void WriteSetting(const QString &section, const QString &key, const QString &text);
    void DeleteSetting(const QString &section, const QString &key);
    void DeleteSetting(const QString &section);

    // A change since the file was read or last saved.
    bool IsChanged() const { return m_changed; }
    // Replaces the file with the copy in memory (creating its folder), when it changed; raises 75 for a
    // read-only file that changed.
    void Save();

private:
    QString m_path;
    std::unique_ptr<IniDocument> m_document;
    bool m_changed = false;
    bool m_readOnly = false;
};
