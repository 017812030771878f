#pragma once

#include <QString>

#include <stdexcept>

namespace quillon {

// An error libserialport reported: the operating system's error code and
// message (code 13 is "permission denied").
class SerialPortError : public std::runtime_error {
public:
    SerialPortError(int code, const QString& message);

    int code() const { return _code; }
    const QString& message() const { return _message; }

    // libserialport's last error on the calling thread.
    static SerialPortError last();

private:
    int _code;
    QString _message;
};

// Any other failure of a link (socket errors, ports that cannot be had).
class LinkError : public std::runtime_error {
public:
    explicit LinkError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace quillon
