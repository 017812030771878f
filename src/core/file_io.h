#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon {

// Writes `data` as the whole content of `path` atomically (a temporary file,
// then a rename), creating missing folders. A failure leaves any earlier file
// as it was. Returns an error text, or an empty optional on success.
std::optional<QString> writeFileAtomic(const QString& path, const QByteArray& data);

// The whole content of `path`, or an empty optional with `error` set.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

}  // namespace quillon
