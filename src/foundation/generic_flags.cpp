/*
 * Rebuilds a record's flag map from its definition list and its stored flags, and reads and writes
 * boolean flags in such a map. The key list and the map of defaults are prepared once; each load
 * then lays the stored values over them, applies the migrations and copies "ekk" last. Loading
 * leaves the prepared data unchanged, so one FlagDefaults can serve many records of the same kind.
 */
#include "generic_flags.h"

#include "json.h"
#include "json_fields.h"

namespace km {

std::string toString(GenericFlagType t) {
    switch (t) {
        case GenericFlagType::Boolean:
            return "GenericFlagType.Boolean";
        case GenericFlagType::Multiple:
            return "GenericFlagType.Multiple";
        case GenericFlagType::Integer:
            return "GenericFlagType.Integer";
        case GenericFlagType::Unused:
            return "GenericFlagType.Unused";
        case GenericFlagType::Custom:
            return "GenericFlagType.Custom";
        case GenericFlagType::Text:
            return "GenericFlagType.Text";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "GenericFlagType.Unused";
}

FlagDefaults::FlagDefaults(const std::vector<GenericFlagSpec>& specs) {
    for (const auto& spec : specs) {
        if (spec.type == GenericFlagType::Custom) continue;
        Entry e{spec.key, std::nullopt};
        if (spec.defaultValue) {
            e.text = json::textForm(*spec.defaultValue);
            _defaults.set(e.key, *e.text);
        } else {
            // A single flag without a default sends the whole list down the slower path, because
            // the map of defaults then lacks a place for that key.
            _complete = false;
        }
        _entries.push_back(std::move(e));
    }
}

StringMap FlagDefaults::load(const std::optional<StringMap>& stored,
                             const std::vector<FlagMigration>& migrations) const {
    // A record without a stored map takes the defaults alone; there is nothing to migrate.
    if (!stored) return _defaults;
    StringMap out;
    if (_complete) {
        // Every flag has its place among the defaults: the stored values take theirs.
        out = _defaults;
        for (const auto& [key, value] : *stored)
            if (std::string* flag = out.get(key)) *flag = value;
    } else {
        // Going by entries keeps the list's order. With "a" defaulting to "0" and "b" without a
        // default, an empty stored map gives only "a".
        out.reserve(_entries.size());
        for (const auto& e : _entries) {
            if (const std::string* v = stored->get(e.key)) {
                out.set(e.key, *v);
            } else if (e.text) {
                out.set(e.key, *e.text);
            }
        }
    }
    // Both keys are looked up in the stored flags, not in the result, where a default may already
    // fill the new key. With "old" stored as "1" and "new" defaulting to "0", "new" becomes "1".
    // Migrations do not chain: a value moved to a key is not moved on from there.
    for (const auto& m : migrations) {
        const std::string* from = stored->get(m.from);
        if (from && !stored->contains(m.to)) out.set(m.to, *from);
    }
    if (const std::string* ekk = stored->get("ekk")) out.set("ekk", *ekk);
    return out;
}

StringMap FlagDefaults::load(const boost::json::object& stored,
                             const std::vector<FlagMigration>& migrations) const {
    // Applied to every stored value, even one whose key is dropped afterwards, so a wrong type
    // fails the whole load.
    auto text = [](const boost::json::key_value_pair& kv) {
        return json::underKey(kv.key(), [&] {
            if (kv.value().is_null()) throw JsonError::wrongType("map value", kv.value().kind());
            return json::asText(kv.value());
        });
    };
    if (!_complete) {
        StringMap map;
        for (const auto& kv : stored) map.set(std::string(kv.key()), std::string(text(kv)));
        return load(std::optional<StringMap>(std::move(map)), migrations);
    }
    // Straight over the defaults, without a map of the stored flags first. Stored flags mostly
    // come in the list's order: each is tried at the place after the last one first.
    StringMap out = _defaults;
    // The iterator stays valid because the loop only assigns to existing entries. For the list a,
    // b, c and stored a, c, b, "a" matches in place, "c" is found by search while the iterator
    // waits at "b", and "b" then matches in place.
    auto next = out.begin();
    for (const auto& kv : stored) {
        const std::string_view value = text(kv);
        if (next != out.end() && next->first == kv.key()) {
            (next++)->second.assign(value);
        } else if (std::string* flag = out.get(std::string_view(kv.key()))) {
            flag->assign(value);
        }
    }
    // get_string can be used directly here, since the loop above has already passed each stored
    // value through text().
    for (const auto& m : migrations) {
        const auto from = stored.find(m.from);
        if (from != stored.end() && !stored.contains(m.to))
            out.set(m.to, std::string(from->value().get_string()));
    }
    if (const auto ekk = stored.find("ekk"); ekk != stored.end())
        out.set("ekk", std::string(ekk->value().get_string()));
    return out;
}

// Prepares the defaults anew on each call; for many records of one kind, a kept FlagDefaults
// spares that work.
StringMap ObjectWithGenericFlags::loadDefaultFlags(const std::vector<GenericFlagSpec>& specs,
                                                   const std::optional<StringMap>& stored,
                                                   const std::vector<FlagMigration>& migrations) {
    return FlagDefaults(specs).load(stored, migrations);
}

bool ObjectWithGenericFlags::boolFlag(std::string_view key, const ObjectWithGenericFlags& holder) {
    if (!holder.flags) return false;
    const std::string* v = holder.flags->get(std::string(key));
    return v && *v == "1";
}

bool ObjectWithGenericFlags::anyBoolFlag(const std::vector<std::string>& keys) const {
    for (const auto& k : keys)
        if (boolFlag(k, *this)) return true;
    return false;
}

void ObjectWithGenericFlags::setBoolFlag(const std::string& key, bool value) {
    if (!flags) flags.emplace();
    // Off is stored as "0" and not erased, so a later load keeps it over a default of "1".
    flags->set(key, value ? "1" : "0");
}

}  // namespace km
