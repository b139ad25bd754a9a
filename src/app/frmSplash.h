#pragma once

#include "windows/ResStrings.h"

#include <QWidget>

class QLabel;

// The splash window shown while the program starts: the program's name,
// what it does and its version. No behaviour of its own; the main window's
// first activation (or a start-up error) unloads it.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // The load handler: captions from the string table (base 300), then the
    // version label's "[1]" filled with major.minor.
    void Form_Load();

    QLabel *lblVersion() const { return m_lblVersion; }

private:
    QLabel *m_lblDescription = nullptr; // 301
    QLabel *m_lblTitle = nullptr;       // 302
    QLabel *m_lblPlatform = nullptr;    // 303
    QLabel *m_lblVersion = nullptr;     // 304
    QLabel *m_lblStatus = nullptr;      // 307
    ResStringTable m_resStrings;
};
