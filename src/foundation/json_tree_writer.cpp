/*
 * Builds a boost::json value from tokens: put() places each one at the root, in the target object
 * or in the innermost open container.
 */
#include "json_tree_writer.h"

namespace km::json {

TreeWriter::TreeWriter(boost::json::object& target) : _target(&target) {}

void TreeWriter::beginObject() {
    // The pointer stays valid while the container is open, since only the innermost one gains
    // elements and its parents do not move theirs.
    _open.push_back(&put(boost::json::object()));
}

void TreeWriter::endObject() {
    _open.pop_back();
}

void TreeWriter::beginArray() {
    _open.push_back(&put(boost::json::array()));
}

void TreeWriter::endArray() {
    _open.pop_back();
}

boost::json::value& TreeWriter::put(boost::json::value v) {
    if (_open.empty()) {
        if (_target) return (*_target)[_key] = std::move(v);
        return _root = std::move(v);
    }
    boost::json::value& container = *_open.back();
    if (container.is_array()) return container.get_array().emplace_back(std::move(v));
    // Uses the key last given, so key() must come before each member.
    return container.get_object()[_key] = std::move(v);
}

}  // namespace km::json
