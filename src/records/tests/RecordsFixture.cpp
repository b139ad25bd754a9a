/*
 * Sets up settings over a temporary folder and writes or reads files for tests, ending the process
 * when a fixture file cannot be written.
 */
#include "RecordsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Members are built in their declared order, m_dir, m_store, m_settings, and each one needs those
// before it.
RecordsFixture::RecordsFixture()
    : m_store(m_dir.filePath("config")),
      m_settings(m_store, ProgramFolders(m_dir.filePath("bin"), m_dir.filePath("user")))
{
    m_settings.CsvSeparator = u';';
}

QString RecordsFixture::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(file));
    return file;
}

QByteArray RecordsFixture::readFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return in.readAll();
}
