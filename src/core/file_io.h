#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillon {

// Writes `data` as the whole content of `path` atomically (a temporary file,
// then a rename), creating missing folders. A failure leaves any earlier file
// as it was. Returns an error text, or an empty optional on success.
std::optional<QString> writeFileAtomic(const QString& path, const QByteArray& data);

// The whole content of `path`, or an empty optional with `error` set.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

// The JSON document at `path`, or an empty optional when there is no file.
// Throws std::runtime_error when it cannot be read or is not JSON.
std::optional<nlohmann::json> readJsonFile(const QString& path);

// Writes `document` compactly and atomically; throws std::runtime_error on failure.
void writeJsonFile(const QString& path, const nlohmann::ordered_json& document);

}  // namespace quillon
