/*
 * Lists the serial ports that libserialport finds and publishes them as a fresh list of entries,
 * at construction and at each scan(). Names are copied out first because the library's own list is
 * freed before each port is looked up again for a handle of its own.
 */
#include "provider/serial_port_list_notifier.h"

#include <QStringList>

#include <libserialport.h>

namespace quillon {

// The entry owns its handle, which therefore outlives a later scan for as long as someone still
// holds the entry.
SerialPortEntry::~SerialPortEntry() {
    if (_port) {
        sp_free_port(_port);
    }
}

SerialPortListNotifier::SerialPortListNotifier() {
    scan();
}

void SerialPortListNotifier::scan() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) == SP_OK && ports) {
        for (sp_port** it = ports; *it; ++it) {
            if (const char* name = sp_get_port_name(*it)) {
                names.append(QString::fromLocal8Bit(name));
            }
        }
    }
    if (ports) {
        sp_free_port_list(ports);
    }
    auto list = std::make_shared<SerialPortList>();
    for (const QString& name : std::as_const(names)) {
        sp_port* port = nullptr;
        // A port that can no longer be found by its name is left out without an error.
        if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) == SP_OK && port) {
            list->push_back(std::make_shared<const SerialPortEntry>(name, port));
        }
    }
    setValue(std::move(list));
}

std::shared_ptr<const SerialPortEntry> SerialPortListNotifier::getPortByName(
    const QString& name) const {
    if (name.isEmpty()) {
        return nullptr;
    }
    for (const auto& entry : *value()) {
        if (entry->name() == name) {
            return entry;
        }
    }
    return nullptr;
}

const Entry<SerialPortListNotifier> serialPortListProvider{
    "serialPortListProvider", EntryKind::valueHolder,
    [](Registry&) { return new SerialPortListNotifier(); }};

}  // namespace quillon
