#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Port numbers (the program's "COM<n>") and the serial devices behind them.
// Without a mapping a number follows a fixed scheme:
//   /dev/ttyS<n>    -> n + 1     (COM1 is the first on-board port)
//   /dev/ttyUSB<n>  -> 100 + n   (USB serial adapters, most USB modems)
//   /dev/ttyACM<n>  -> 200 + n   (USB CDC-ACM: phones, many LTE modules)
//   /dev/rfcomm<n>  -> 300 + n   (Bluetooth serial links)
//   /dev/ttyAMA<n>  -> 400 + n   (on-board UARTs of ARM boards)
// for n from 0 to 98. The [Ports] section of Telvrax.ini maps any number to
// any device path ("COM50=/dev/serial/by-id/usb-...", or a pseudo-terminal)
// and takes precedence over the scheme.
class PortMap
{
public:
    // iniPath: the Telvrax.ini to read [Ports] from; "" reads none.
    explicit PortMap(const QString &iniPath);
    // The Telvrax.ini the component finds (ModemProfile::iniFilePath()).
    static PortMap fromFoundIni();

    // The device for a port number, "" when neither a mapping nor the scheme
    // gives one.
    QString devicePath(int port) const;
    // Every port worth offering: the serial devices of the machine and every
    // mapped number, ascending, without duplicates.
    QList<int> ports() const;
    QMap<int, QString> mappings() const { return m_mappings; }

    // The scheme alone.
    static int portForDevice(const QString &devicePath); // -1 when outside the scheme
    static QString deviceForPort(int port);              // "" when outside the scheme
    static QString portName(int port) { return QStringLiteral("COM%1").arg(port); }
    // Numbers of the given device paths (those outside the scheme left out)
    // together with the mapped numbers, ascending and unique.
    QList<int> number(const QStringList &devicePaths) const;
    // Serial device paths present on this machine.
    static QStringList presentDevices();

private:
    QMap<int, QString> m_mappings;
};
