#pragma once

#include <QString>

// Where the program keeps its folders. The root is the folder above the program's own folder, so the log,
// help and data folders sit beside it; an installed program keeps them in the per-user data folder instead.
// A program is installed when its parent folder is not writable, or when the parent holds the installed
// data folder (prefix/bin/vardeck beside prefix/share/vardeck, as a package or "cmake --install" lays it
// out): so nothing is written into /usr, even by root. Both folders are injectable so tests run over
// temporary folders.
class ProgramFolders
{
public:
    // An empty programFolder means the folder of the running executable; an empty userDataFolder means
    // $XDG_DATA_HOME/Vardeck (normally ~/.local/share/Vardeck).
    explicit ProgramFolders(const QString &programFolder = QString(),
                            const QString &userDataFolder = QString());

    QString programFolder() const { return m_programFolder; }
    QString userDataFolder() const { return m_userDataFolder; }

    // programFolder + "/.." made absolute, or the user data folder for an installed program. Checked at
    // every call: the answer follows the file system.
    QString root() const;

    // programFolder + "/../share/vardeck" made absolute: where an installed program's manual (Doc) and
    // sounds (sounds) are. isInstalled: that folder exists.
    QString installedDataFolder() const;
    bool isInstalled() const;

    // The folder holding the help file helpFileName: root + "/Doc" when it is there, else the first folder
    // that holds it of the copy beside the program (programFolder + "/Doc", for a bin folder copied on its
    // own) and the installed one (installedDataFolder() + "/Doc"); root + "/Doc" when none does.
    QString helpFolder(const QString &helpFileName) const;
    // The folder holding the sound file soundFileName: the program's folder when it is there (the build and
    // a copied bin folder), else installedDataFolder() + "/sounds" when it is there; the program's folder
    // when neither holds it.
    QString soundFolder(const QString &soundFileName) const;

    // Writable by the current user, where folder permissions that grant no write access at all count as
    // not writable even for root (root ignores them, but they still mark a folder as not ours to fill).
    static bool isWritableFolder(const QString &path);

private:
    QString m_programFolder;
    QString m_userDataFolder;
};
