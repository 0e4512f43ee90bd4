/*
 * Converts validity rules between JSON and memory, with the rule's type choosing the form of its
 * content. Reading takes index and type first, then hands the content to the reader for that type;
 * writing makes the same choice. How strict a reader is differs by type: a time that does not
 * parse becomes none, while a missing date key or a missing list of days fails the read.
 */
#include "menu_validity_rule.h"

#include "decimal_integer.h"
#include "foundation/json.h"
#include "foundation/json_fields.h"

namespace km {

namespace {

using json::member;

// Numbers and other non-text values are accepted here too, as their text form, so a type error
// cannot come from a field read this way.
std::optional<std::string> textOf(const json::object& o, std::string_view key) {
    const json::value* v = member(o, key);
    if (!v) return std::nullopt;
    return json::textForm(*v);
}

boost::json::value textOrNull(const std::optional<std::string>& s) {
    return s ? boost::json::value(*s) : boost::json::value(nullptr);
}

boost::json::value timeOrNull(const std::optional<MenuTime>& t) {
    return t ? boost::json::value(t->toString()) : boost::json::value(nullptr);
}

// A missing date is written as null and its key is kept, because readDateRange fails when the key
// is absent.
boost::json::value dateOrNull(const std::optional<DateTime>& d) {
    return d ? boost::json::value(d->toIso8601()) : boost::json::value(nullptr);
}

// The content of an "O" rule: an object or nothing; times that do not parse are none.
MenuValidityContent readTimeRange(const json::value* content) {
    if (!content) return {};
    const json::object& c = json::asObject(*content);
    return MenuValidityContent{
        .timeStart = MenuTime::tryParse(textOf(c, "timeStart")),
        .timeStop = MenuTime::tryParse(textOf(c, "timeStop")),
        .timeStartFormatted = textOf(c, "timeStartFormatted"),
        .timeStopFormatted = textOf(c, "timeStopFormatted"),
    }
        .withFormattedTimes();
}

// The content of a "P" rule: an object or nothing; both dates must be present as texts, and one
// that is not a date-time is none. Null is read as none, since that is how the writer gives a
// missing date: a rule must read back what it writes.
MenuValidityContent readDateRange(const json::value* content) {
    if (!content) return {};
    const json::object& c = json::asObject(*content);
    auto date = [&](std::string_view key) -> std::optional<DateTime> {
        return json::underKey(key, [&]() -> std::optional<DateTime> {
            auto it = c.find(key);
            if (it == c.end()) throw JsonError::missing();
            if (it->value().is_null()) return std::nullopt;
            return DateTime::parse(json::asText(it->value()));
        });
    };
    // The start is read before the stop, so when both keys are missing the failure is the one for
    // dateStart.
    std::optional<DateTime> start = date("dateStart");
    std::optional<DateTime> stop = date("dateStop");
    return MenuValidityContent{.dateStart = start, .dateStop = stop};
}

// Here missing content is an error, unlike for the other types. An empty list is valid and is what
// the writer gives for a rule without days.
MenuValidityContent readDays(const json::value* content) {
    if (!content) throw JsonError::missing();
    MenuValidityContent result;
    for (const json::value& day : json::asArray(*content)) result.days.push_back(json::textForm(day));
    return result;
}

MenuValidityContent readProductCode(const json::value* content) {
    MenuValidityContent result;
    if (content) result.productCode = std::string(json::asText(*content));
    return result;
}

}  // namespace

// A start of 9:5:0 without a formatted text gets "09:05:00"; a formatted text that was given
// stays, even if it differs from the time. The result refers to this same object, so a caller
// working on a temporary must move it into a value within the same expression, as readTimeRange
// does by returning it.
MenuValidityContent&& MenuValidityContent::withFormattedTimes() && {
    if (!timeStartFormatted && timeStart) timeStartFormatted = timeStart->toString();
    if (!timeStopFormatted && timeStop) timeStopFormatted = timeStop->toString();
    return std::move(*this);
}

MenuValidityRule MenuValidityRule::fromJson(const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    MenuValidityRule rule;
    // An absent index keeps the member's default of 1, and one that is not a decimal integer also
    // becomes 1, so the index never fails the read.
    if (auto index = textOf(o, "index")) rule.index = parseDecimalInteger(*index).value_or(1);
    rule.type = textOf(o, "type").value_or("null");
    const json::value* content = member(o, "content");
    json::underKey("content", [&] {
        // A type outside these four leaves the content empty without looking at what the JSON
        // holds there, so such content is not written back. A new type with content needs a branch
        // here and a matching one in toJson.
        if (rule.type == "O") {
            rule.content = readTimeRange(content);
        } else if (rule.type == "G") {
            rule.content = readDays(content);
        } else if (rule.type == "P") {
            rule.content = readDateRange(content);
        } else if (rule.type == "A") {
            rule.content = readProductCode(content);
        }
    });
    return rule;
}

// Only the fields that belong to the type are written; for a type such as "S" the "content" key is
// left out altogether.
boost::json::value MenuValidityRule::toJson() const {
    json::object o;
    o["index"] = index;
    o["type"] = type;
    if (type == "O") {
        o["content"] = json::object{
            {"timeStart", timeOrNull(content.timeStart)},
            {"timeStop", timeOrNull(content.timeStop)},
            {"timeStartFormatted", textOrNull(content.timeStartFormatted)},
            {"timeStopFormatted", textOrNull(content.timeStopFormatted)},
        };
    } else if (type == "G") {
        json::array days;
        for (const auto& d : content.days) days.emplace_back(d);
        o["content"] = std::move(days);
    } else if (type == "P") {
        o["content"] = json::object{
            {"dateStart", dateOrNull(content.dateStart)},
            {"dateStop", dateOrNull(content.dateStop)},
        };
    } else if (type == "A") {
        o["content"] = textOrNull(content.productCode);
    }
    return o;
}

}  // namespace km
