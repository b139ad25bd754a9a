#include "AppContext.h"

AppContext::AppContext(const Folders &folders)
    : m_programFolders(folders.programFolder, folders.userDataFolder), m_settingsStore(folders.configFolder),
      m_settings(m_settingsStore, m_programFolders)
{}
