#include "generic_flags.h"

#include "json.h"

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
    return "GenericFlagType.Unused";
}

StringMap ObjectWithGenericFlags::loadDefaultFlags(const std::vector<GenericFlagSpec>& specs,
                                                   const std::optional<StringMap>& stored,
                                                   const std::vector<FlagMigration>& migrations) {
    StringMap out;
    for (const auto& spec : specs) {
        if (spec.type == GenericFlagType::Custom) continue;
        if (stored) {
            if (const std::string* v = stored->get(spec.key)) {
                out.set(spec.key, *v);
                continue;
            }
        }
        if (spec.defaultValue) out.set(spec.key, json::textForm(*spec.defaultValue));
    }
    if (stored) {
        for (const auto& m : migrations) {
            const std::string* from = stored->get(m.from);
            if (from && !stored->contains(m.to)) out.set(m.to, *from);
        }
        if (const std::string* ekk = stored->get("ekk")) out.set("ekk", *ekk);
    }
    return out;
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
    flags->set(key, value ? "1" : "0");
}

}  // namespace km
