/*
 * Line i depends on i alone, so the same count gives the same file each time.
 */
#include "GeneratedList.h"

#include <QFile>

QByteArray generatedListLine(int i)
{
    const QByteArray n = QByteArray::number(i);
    // For i = 5 this gives "+39320000005;Customer 5;", and 5 % 4 = 1 then picks the quoted text.
    QByteArray line = "+39" + QByteArray::number(320000000 + i) + ";Customer " + n + ";";
    switch (i % 4) {
    case 0:
        line += "Dear <Reference>, your order " + n + " is ready.<Return>See you on <Date>!";
        break;
    case 1:
        line += "\"Hello <NomeCognome>; code \"\"" + n + "\"\" costs 5 <Euro>\"";
        break;
    case 2:
        break; // takes the default text
    default:
        line += "Reminder for <Reference> at <Time>";
        break;
    }
    return line + "\r\n";
}

bool writeGeneratedList(const QString &path, int lines)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = "# generated message list\r\n";
    for (int i = 1; i < lines; ++i) {
        chunk += generatedListLine(i);
        // Writing out after each MiB or so keeps memory bounded for long lists.
        if (chunk.size() > 1 << 20) {
            if (out.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    // write() may only fill the buffer; flush() makes a late write error count too.
    return out.write(chunk) == chunk.size() && out.flush();
}
