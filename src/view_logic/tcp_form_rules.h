#pragma once

#include <QString>

#include <optional>

namespace quillon {

// The rules of the connection dialog's TCP form, kept apart from the widgets.
// Both patterns are case-sensitive and single-line. The address pattern's dot
// before the top-level part is unescaped on purpose: stored addresses were
// validated with it, so it stays as it is.
namespace tcp_form {

extern const QString addressPattern;
extern const QString portPattern;

// Whether the port field may hold `text`; an edit that would leave anything
// else is undone.
bool isPortTextAllowed(const QString& text);

// The message under the address field, or none when it is valid.
std::optional<QString> addressError(const QString& text);
// The message under the port field, or none when it is valid.
std::optional<QString> portError(const QString& text);
// The same, where an empty field is fine when the address names its port.
std::optional<QString> portError(const QString& text, const QString& address);

}  // namespace tcp_form
}  // namespace quillon
