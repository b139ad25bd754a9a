/*
 * Creates the Qt application before the tool, then exits with what the tool returns for the
 * arguments after the program name.
 */
#include "TelvraxTool.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvrax"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARDECK_VERSION));
    TelvraxTool tool;
    return tool.run(QCoreApplication::arguments().mid(1));
}
