#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// A device of the shop that takes money for a payment: an automatic cash machine or a card
// terminal or service. Payment types name the acceptors they may use by id. The monitor carries
// these records; it drives no acceptor.
struct MoneyAcceptor : ObjectWithGenericFlags {
    std::string id;
    std::optional<std::string> description;
    // The kind ("argentea", "cashmatic", "ingenico", ...); the older "ingenicoV2" reads as "ingenico".
    std::optional<std::string> type;
    std::optional<std::string> address;
    std::optional<std::vector<std::string>> enabledTerminalIds;
    std::optional<StringMap> options;
    // `flags`: rebuilt from the kind's flag list; none for a kind without one.

    MoneyAcceptor() = default;

    // A new acceptor made of `values`: a new UUID when its id is empty, "ingenicoV2" renamed, and
    // the flags rebuilt from the kind's list (stored values win, defaults "0", other keys but "ekk"
    // dropped), or dropped altogether for a kind without a list.
    static MoneyAcceptor create(MoneyAcceptor values);
    static MoneyAcceptor create() { return create(MoneyAcceptor()); }

    // Every key is optional; the read acceptor is completed as by create().
    static MoneyAcceptor fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    MoneyAcceptor copy() const { return *this; }

    // The flag definitions of a kind; none for a kind without flags.
    static const std::vector<GenericFlagSpec>* flagDefinitions(std::string_view type);

    // Validators of a setting typed by an operator: none when the text is valid, else the message.
    // Any non-empty text.
    static std::optional<std::string> emptyValidator(const std::optional<std::string>& text);
    // A whole number of twips from 0 to 32767.
    static std::optional<std::string> twipsValidator(const std::optional<std::string>& text);

    friend bool operator==(const MoneyAcceptor&, const MoneyAcceptor&) = default;
};

}  // namespace km
