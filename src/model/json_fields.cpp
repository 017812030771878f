/*
 * Reads single typed values out of a JSON object and reports bad ones by key. The optional readers
 * first ask present(), which folds missing and null into one case, then check the type; failures
 * end in reject(), which does not return.
 */
#include "model/json_fields.h"

#include <stdexcept>
#include <string>

namespace quillon::json_fields {

using Json = nlohmann::json;

const Json* present(const Json& object, const char* key) {
    // The pointer refers into `object` and is good only while that lives unchanged.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

void reject(const char* key, const char* what) {
    throw std::runtime_error(std::string("\"") + key + "\" " + what);
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        reject(key, "is not a boolean");
    }
    return value->get<bool>();
}

qint64 intValue(const Json& value, const char* key, qint64 low, qint64 high) {
    // A float is refused even with a whole value: 5.0 fails, 5 passes.
    if (!value.is_number_integer()) {
        reject(key, "is not an integer");
    }
    // Compared while still unsigned: 18446744073709551615 would turn into -1 as a qint64 and pass
    // the default lower bound. This needs a `high` that is not negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(high)) {
        reject(key, "is out of range");
    }
    const qint64 result = value.is_number_unsigned() ? qint64(value.get<std::uint64_t>())
                                                     : qint64(value.get<std::int64_t>());
    if (result < low || result > high) {
        reject(key, "is out of range");
    }
    return result;
}

std::optional<qint64> optionalInt(const Json& object, const char* key, qint64 low, qint64 high) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    return intValue(*value, key, low, high);
}

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        reject(key, "is not a string");
    }
    const auto& text = value->get_ref<const std::string&>();
    // The explicit length keeps embedded zero characters.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace quillon::json_fields
