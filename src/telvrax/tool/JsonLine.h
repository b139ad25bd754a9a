#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One JSON object on one line, its keys in the order they were added (the
// object's kind first reads better than QJsonObject's sorted keys).
class JsonLine
{
public:
    JsonLine &add(const QString &key, const QVariant &value);
    QString toString() const;

    static QString quoted(const QString &text);

private:
    QList<QPair<QString, QVariant>> m_fields;
};
