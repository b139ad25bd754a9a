#pragma once

#include <QString>

// The classic run-time error numbers the program raises or recognises, with
// their standard descriptions, so every layer reports a failed file or folder
// operation with the same number and text.
namespace StandardError {
enum Number : qint32 {
    InvalidProcedureCall = 5,
    Overflow = 6,
    FileNotFound = 53,
    DeviceIoError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    InvalidFileFormat = 321,
    ObjectIsBusy = 425,
    CannotOpenDocument = 440,
};

// The standard description of a number above; "" for any other number.
QString Description(qint32 number);
} // namespace StandardError

// Raises KestalError with number, source and the standard description.
[[noreturn]] void raiseStandardError(qint32 number, const QString &source);
