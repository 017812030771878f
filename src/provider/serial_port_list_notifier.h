#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QString>

#include <memory>
#include <vector>

struct sp_port;

namespace quillon {

// One serial port present at the last scan: a libserialport handle obtained
// by name, released with the entry. Nothing is opened.
class SerialPortEntry {
public:
    SerialPortEntry(QString name, sp_port* port) : _name(std::move(name)), _port(port) {}
    ~SerialPortEntry();
    SerialPortEntry(const SerialPortEntry&) = delete;
    SerialPortEntry& operator=(const SerialPortEntry&) = delete;

    const QString& name() const { return _name; }
    sp_port* port() const { return _port; }

private:
    QString _name;
    sp_port* _port;
};

// The ports present, in libserialport's enumeration order.
using SerialPortList = std::vector<std::shared_ptr<const SerialPortEntry>>;

// Holder of serialPortListProvider: the serial ports found by the last scan.
// Every scan installs a new list object, so every scan notifies. GUI thread.
class SerialPortListNotifier : public ValueNotifier<SerialPortList> {
    Q_OBJECT
public:
    SerialPortListNotifier();

    void scan();
    // The entry of the last scan whose name equals `name` exactly, or null.
    std::shared_ptr<const SerialPortEntry> getPortByName(const QString& name) const;
};

extern const Entry<SerialPortListNotifier> serialPortListProvider;

}  // namespace quillon
