/*
 * Turns each settings call into work on a SettingsFile read at that moment: the name is checked,
 * the path built and the file read, and a change is made in memory and saved before the call
 * returns. The store itself holds a base folder and a read-only flag, and passes the flag to the
 * files it opens. BackUp goes around SettingsFile and copies the raw bytes, so it also works while
 * the flag is set.
 */
#include "SettingsStore.h"

#include "KestalError.h"
#include "SettingsFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString errorSource()
{
    return QStringLiteral("SettingsStore");
}

// A name such as "a/b" or ".." would lead filePath out of the application's own folder, so this
// runs before a path is used.
void checkApplication(const QString &application)
{
    // The application name becomes a folder and a file name.
    if (application.isEmpty() || application.contains(u'/') || application == u"." || application == u"..")
        raiseError(5, errorSource(),
                   QStringLiteral("Invalid settings application name <%1>").arg(application));
}

} // namespace

SettingsStore::SettingsStore(const QString &baseFolder)
    : m_baseFolder(baseFolder.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       : baseFolder)
{}

QString SettingsStore::filePath(const QString &application) const
{
    return m_baseFolder + u'/' + application + u'/' + application + QStringLiteral(".ini");
}

SettingsFile SettingsStore::Open(const QString &application) const
{
    checkApplication(application);
    return SettingsFile(filePath(application), m_readOnly);
}

QString SettingsStore::BackUp(const QString &application) const
{
    checkApplication(application);
    const QString path = filePath(application);
    const QString backup = path + QStringLiteral(".bak");
    QFile file(path);
    QByteArray content;
    // The comma operator reads the content within the condition, so one test covers a failed open
    // and a failed read; readAll itself returns no error.
    if (!file.open(QIODevice::ReadOnly) || (content = file.readAll(), file.error() != QFileDevice::NoError))
        raiseError(75, errorSource(),
                   QStringLiteral("Cannot read the settings file <%1>: %2").arg(path, file.errorString()));
    // An older copy is replaced only by a complete new one.
    QSaveFile copy(backup);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.commit())
        raiseError(75, errorSource(),
                   QStringLiteral("Cannot save the settings file <%1>: %2").arg(backup, copy.errorString()));
    return backup;
}

QString SettingsStore::ReadSetting(const QString &application, const QString &section, const QString &key,
                                   const QString &defaultValue) const
{
    return Open(application).ReadSetting(section, key, defaultValue);
}

void SettingsStore::WriteSetting(const QString &application, const QString &section, const QString &key,
                                 const QString &text)
{
    // The change exists in memory until Save; if WriteSetting raises, Save is not reached and the
    // stored file stays as it was.
    SettingsFile file = Open(application);
    file.WriteSetting(section, key, text);
    file.Save();
}

void SettingsStore::DeleteSetting(const QString &application, const QString &section, const QString &key)
{
    SettingsFile file = Open(application);
    file.DeleteSetting(section, key);
    file.Save();
}

void SettingsStore::DeleteSetting(const QString &application, const QString &section)
{
    SettingsFile file = Open(application);
    file.DeleteSetting(section);
    file.Save();
}
