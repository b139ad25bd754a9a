#pragma once

#include "records/ProgramFolders.h"
#include "records/Settings.h"

#include "foundation/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder with settings over it (not loaded: fields keep their
// creation values until a test sets them) and helpers for fixture files.
class RecordsFixture
{
public:
    RecordsFixture();

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes bytes to a file in the folder and returns its path.
    QString writeFile(const QString &relative, const QByteArray &bytes) const;
    // The bytes of a file, "<missing>" when it cannot be read.
    static QByteArray readFile(const QString &path);

    Settings &settings() { return m_settings; }

private:
    QTemporaryDir m_dir;
    SettingsStore m_store;
    Settings m_settings;
};
