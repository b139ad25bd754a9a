/*
 * Derives the data, help and sound folders from two base paths fixed at construction. The file
 * system is asked again at each call, so answers may change while the program runs, and helpFolder
 * follows whatever root picks at that moment.
 */
#include "ProgramFolders.h"

#include "foundation/KestalUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

ProgramFolders::ProgramFolders(const QString &programFolder, const QString &userDataFolder)
    : m_programFolder(programFolder.isEmpty() ? ProgramFolder() : QDir::fromNativeSeparators(programFolder)),
      m_userDataFolder(userDataFolder.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
                                 ProgramName()
                           : QDir::fromNativeSeparators(userDataFolder))
{
    // GenericDataLocation + the program name rather than AppDataLocation: the same folder
    // (~/.local/share/Vardeck), without depending on the application and organisation names being set.
}

QString ProgramFolders::root() const
{
    const QString beside = NormalizePath(m_programFolder + QStringLiteral("/.."));
    // Both conditions are needed: a writable parent that holds the installed data folder still
    // leads to the user data folder.
    return isWritableFolder(beside) && !isInstalled() ? beside : NormalizePath(m_userDataFolder);
}

QString ProgramFolders::installedDataFolder() const
{
    return NormalizePath(m_programFolder + QStringLiteral("/../share/vardeck"));
}

bool ProgramFolders::isInstalled() const
{
    return QFileInfo(installedDataFolder()).isDir();
}

QString ProgramFolders::helpFolder(const QString &helpFileName) const
{
    const QString specified = root() + QStringLiteral("/Doc");
    const QStringList candidates{specified, m_programFolder + QStringLiteral("/Doc"),
                                 installedDataFolder() + QStringLiteral("/Doc")};
    for (const QString &folder : candidates) {
        // isFile also turns down a folder that happens to bear the help file's name.
        if (QFileInfo(QDir(folder).filePath(helpFileName)).isFile())
            return NormalizePath(folder);
    }
    // Returned without a check, so the folder may not exist.
    return specified;
}

QString ProgramFolders::soundFolder(const QString &soundFileName) const
{
    const QString installed = installedDataFolder() + QStringLiteral("/sounds");
    // The program's folder is tested first, so its copy wins when both hold the file.
    if (!QFileInfo(QDir(m_programFolder).filePath(soundFileName)).isFile() &&
        QFileInfo(QDir(installed).filePath(soundFileName)).isFile())
        return installed;
    return m_programFolder;
}

bool ProgramFolders::isWritableFolder(const QString &path)
{
    const QFileInfo info(path);
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Mode 0555 has none of the three write bits and gives false even where isWritable says yes;
    // 0755 has the owner's bit, so isWritable decides.
    return info.isDir() && info.isWritable() && (info.permissions() & anyWrite);
}
