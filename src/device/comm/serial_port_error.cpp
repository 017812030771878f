/*
 * Turns libserialport's last failure into an exception whose what() joins the message and the
 * code, as in "message (13)", while both stay readable on their own.
 */
#include "device/comm/serial_port_error.h"

#include <libserialport.h>

namespace quillon {

SerialPortError::SerialPortError(int code, const QString& message)
    : std::runtime_error(QStringLiteral("%1 (%2)").arg(message).arg(code).toStdString()),
      _code(code),
      _message(message) {}

SerialPortError SerialPortError::last() {
    const int code = sp_last_error_code();
    char* text = sp_last_error_message();
    // The text is copied here because the library's buffer is freed just below.
    QString message = text ? QString::fromLocal8Bit(text).trimmed() : QString();
    if (text) {
        sp_free_error_message(text);
    }
    return SerialPortError(code, message);
}

}  // namespace quillon
