/*
 * Builds the errors of a JSON read: a reason fixed when the error is made, and a path that grows
 * at its front. The innermost segment goes in first and the enclosing ones follow, as
 * outOfRangeError does; rebuild() then refreshes the text that what() returns, so the base class
 * holds only an empty string.
 */
#include "json_error.h"

namespace km {

const char* jsonKindName(boost::json::kind k) {
    switch (k) {
        case boost::json::kind::null:
            return "null";
        case boost::json::kind::bool_:
            return "boolean";
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        case boost::json::kind::double_:
            return "number";
        case boost::json::kind::string:
            return "text";
        case boost::json::kind::array:
            return "list";
        case boost::json::kind::object:
            return "object";
    }
    return "unknown";
}

JsonError::JsonError(std::string reason) : std::runtime_error(""), _reason(std::move(reason)) {
    rebuild();
}

JsonError JsonError::wrongType(const char* expected, boost::json::kind got) {
    return JsonError(std::string("expected ") + expected + ", got " + jsonKindName(got));
}

JsonError JsonError::missing() {
    return JsonError("required key missing");
}

// The dot is left out before an index: "name", then index 2, then "items" gives "name",
// "[2].name", "items[2].name".
JsonError& JsonError::prefixKey(std::string_view key) {
    std::string p(key);
    if (!_path.empty() && _path.front() != '[') p.push_back('.');
    _path = p + _path;
    rebuild();
    return *this;
}

JsonError& JsonError::prefixIndex(std::size_t index) {
    std::string seg = "[" + std::to_string(index) + "]";
    if (!_path.empty() && _path.front() != '[') seg += ".";
    _path = seg + _path;
    rebuild();
    return *this;
}

void JsonError::rebuild() {
    _message = _path.empty() ? _reason : _path + ": " + _reason;
}

}  // namespace km
