/*
 * Copies program folders, reads and writes small UTF-8 files and builds a process environment,
 * with failure reported as false or an empty string. The functions share no state, and a caller
 * typically copies the program, writes its settings below the same root and then starts it with
 * programEnvironment(root).
 */
#include "ProgramFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(path);
        // QFile::copy does not overwrite, so a file already at the target ends the copy with false
        // and leaves what was copied so far.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // write() returns -1 on an error, so an empty text, which writes 0 bytes, still counts as
    // success.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

QProcessEnvironment programEnvironment(const QString &root, const QString &lang)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These take precedence over LANG, so a value inherited from the caller would defeat lang.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(name);
    env.insert("LANG", lang);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_DATA_HOME", root + "/xdgdata");
    env.insert("XDG_STATE_HOME", root + "/state"); // the modem component's log
    env.insert("VARDECK_DIALOG_LOG", root + "/dialogs.log");
    // Qt refuses a runtime folder others may read.
    const QString runtime = root + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}
