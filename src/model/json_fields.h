#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace quillon::json_fields {

// Strict reading of the settings and command files: a missing key or a null
// reads as "not given"; a value of any other type throws std::runtime_error
// naming the key, which makes the whole file unreadable.

// The value of `key`, or nullptr when it is missing or null.
const nlohmann::json* present(const nlohmann::json& object, const char* key);

// Throws std::runtime_error: "\"key\" <what>".
[[noreturn]] void reject(const char* key, const char* what);

std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);

// An integer (a number with a fraction is rejected) within [low, high].
qint64 intValue(const nlohmann::json& value, const char* key,
                qint64 low = std::numeric_limits<int>::min(),
                qint64 high = std::numeric_limits<int>::max());
std::optional<qint64> optionalInt(const nlohmann::json& object, const char* key,
                                  qint64 low = std::numeric_limits<int>::min(),
                                  qint64 high = std::numeric_limits<int>::max());

std::optional<QString> optionalString(const nlohmann::json& object, const char* key);

}  // namespace quillon::json_fields
