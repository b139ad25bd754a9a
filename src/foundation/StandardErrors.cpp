/*
 * Maps run-time error numbers to fixed English texts and raises an error with both, so a caller
 * supplies just the number and the source.
 */
#include "StandardErrors.h"

#include "KestalError.h"

QString StandardError::Description(qint32 number)
{
    switch (number) {
    case InvalidProcedureCall:
        return QStringLiteral("Invalid procedure call or argument");
    case Overflow:
        return QStringLiteral("Overflow");
    case FileNotFound:
        return QStringLiteral("File not found");
    case DeviceIoError:
        return QStringLiteral("Device I/O error");
    case FileAlreadyExists:
        return QStringLiteral("File already exists");
    case DiskFull:
        return QStringLiteral("Disk full");
    case PermissionDenied:
        return QStringLiteral("Permission denied");
    case PathFileAccessError:
        return QStringLiteral("Path/File access error");
    case PathNotFound:
        return QStringLiteral("Path not found");
    case InvalidFileFormat:
        return QStringLiteral("Invalid file format");
    case ObjectIsBusy:
        return QStringLiteral("Invalid method call (object is busy)");
    // An empty text marks a number without a case here. raiseStandardError does not test for it:
    // it still raises with the number and source, and the description is then empty.
    default:
        return QString();
    }
}

void raiseStandardError(qint32 number, const QString &source)
{
    raiseError(number, source, StandardError::Description(number));
}
