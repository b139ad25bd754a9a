#pragma once

#include <QString>

// The five fields every raised error carries. Number 0 means "no error".
struct ErrorRecord
{
    qint32 number = 0;
    QString source;
    QString description;
    QString helpFile;
    qint32 helpContext = 0;

    bool isEmpty() const { return number == 0; }
    bool operator==(const ErrorRecord &) const = default;
};
