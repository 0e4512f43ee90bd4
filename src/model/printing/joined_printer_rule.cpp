/*
 * Builds printer-joining rules and converts them to and from JSON. The stored payload and the
 * visible one differ: payload() shows it for the type "sjoin" alone, and the writer uses that
 * getter, while the reader fills the stored field directly.
 */
#include "joined_printer_rule.h"

#include "foundation/json_fields.h"
#include "foundation/text_set.h"
#include "model/table_record.h"

namespace km {

// A nested struct may use the private members of its enclosing class, which the field table needs
// for its member pointers.
struct JoinedPrinterRule::Access {
    using R = JoinedPrinterRule;
    static const json::Fields<R>& fields() {
        static const json::Fields<R> f{
            json::field("type", &R::type, json::Text{}, json::Required),
            // Read as stored, written as the getter gives it.
            json::custom<R>(
                "payload", [](R& r, const json::value& v) { r._payload = std::string(json::asText(v)); },
                [](const R& r) {
                    // For a type other than "sjoin" this writes null, so a payload held by such a
                    // rule does not survive in the JSON.
                    const auto p = r.payload();
                    return p ? json::value(*p) : json::value(nullptr);
                }),
            json::field("printerName", &R::printerName, json::Text{}, json::Required),
            json::field("withPrinters", &R::_withPrinters, json::TextSet{}, json::Required),
        };
        return f;
    }
};

JoinedPrinterRule::JoinedPrinterRule(std::optional<std::string> payload, std::string printerName,
                                     std::string type, std::vector<std::string> withPrinters)
    : type(std::move(type)), printerName(std::move(printerName)), _payload(std::move(payload)) {
    // Names are added through addToTextSet so that _withPrinters is built as a text set, the form
    // its JSON field expects.
    for (auto& name : withPrinters) addToTextSet(_withPrinters, std::move(name));
}

std::optional<std::string> JoinedPrinterRule::payload() const {
    // Hidden, not erased: _payload stays stored whatever the type.
    return type == "sjoin" ? _payload : std::nullopt;
}

JoinedPrinterRule JoinedPrinterRule::fromJson(const boost::json::value& v) {
    return json::readRecord(Access::fields(), v);
}

KM_TABLE_RECORD_WRITE(JoinedPrinterRule, Access::fields)

}  // namespace km
