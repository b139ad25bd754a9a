/*
 * Builds the shared objects in dependency order, handing the settings to the journals and the log
 * to the phonebook.
 */
#include "AppContext.h"

AppContext::AppContext(const Folders &folders)
    : m_programFolders(folders.programFolder, folders.userDataFolder), m_settingsStore(folders.configFolder),
      m_settings(m_settingsStore, m_programFolders), m_txFile(m_settings), m_rxFile(m_settings),
      m_icFile(m_settings), m_phonebook(m_settings, &m_log)
{}
