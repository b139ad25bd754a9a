#pragma once

#include "SettingsFile.h"

#include <QString>

// The per-user settings store: text values addressed by application, section and key, kept in one INI file
// per application, <base folder>/<application>/<application>.ini (by default the base folder is
// $XDG_CONFIG_HOME, normally ~/.config). Every operation reads the file afresh and every change replaces the
// file atomically at once, so the store outlives the program and a crash never leaves it half written. Open
// gives the file for reading and changing many keys at once (one read, one write; see SettingsFile).
//
// File rules (QSettings is not used: its INI dialect turns "a,b" into a list and escapes characters):
// - "[Name]" starts a section; "key=value" lines belong to the section above them. Lines starting with ";" or
//   "#" are comments; blank lines, comments, lines of no known form and sections the program never asks for
//   are kept as they are when the file is rewritten.
// - Section and key names match without regard to letter case; a key keeps the spelling it was first written
//   with. When a hand-edited file holds a key twice, the first one counts.
// - A value is the text after the first "=", without the blanks (spaces, tabs) around it, taken exactly as it
//   stands: "," ";" "=" "\" and quotes inside it are ordinary characters, so "+39*,+41*" is that one text and
//   there are no end-of-line comments.
// - A value enclosed in double quotes is a quoted value: the text between the quotes, where "\\", "\"", "\n",
//   "\r", "\t", "\xHH" and "\uHHHH" stand for the characters they name (any other backslash is kept). The
//   store writes a value quoted only when the plain form would not read back exactly: leading or trailing
//   blanks, line breaks or other control characters, or a value that itself begins and ends with a quote.
// Failures raise KestalError: 5 for a bad name or a missing key or section on delete, 75 when the file cannot
// be read or written.
class SettingsStore
{
public:
    // An empty base folder means the per-user configuration folder.
    explicit SettingsStore(const QString &baseFolder = QString());

    QString baseFolder() const { return m_baseFolder; }
    QString filePath(const QString &application) const;

    // The application's file, read now.
    SettingsFile Open(const QString &application) const;
    // While set, nothing is written: every change raises 75 and leaves the file as it is (the program sets it
    // for a run whose settings could not be taken as stored, so no window placement or setting is saved over
    // them).
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    // Copies the application's file as it is now to its path + ".bak" (replacing an older copy only once the
    // new one is complete) and returns that path. Raises 75 when the file cannot be read or the copy written.
    QString BackUp(const QString &application) const;

    // The stored text of the key, or defaultValue when the key does not exist.
    QString ReadSetting(const QString &application, const QString &section, const QString &key,
                        const QString &defaultValue = QString()) const;
    // Creates or replaces the key (and its section and file when they are missing).
    void WriteSetting(const QString &application, const QString &section, const QString &key,
                      const QString &text);
    // Removes one key; fails when there is no such key.
    void DeleteSetting(const QString &application, const QString &section, const QString &key);
    // Removes the section and all its keys; fails when there is no such section.
    void DeleteSetting(const QString &application, const QString &section);

private:
    QString m_baseFolder;
    bool m_readOnly = false;
};
