#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "menu_time.h"

namespace km {

// What a validity rule restricts to; which fields are filled depends on the rule's type.
struct MenuValidityContent {
    std::vector<std::string> days;
    std::optional<MenuTime> timeStart;
    std::optional<MenuTime> timeStop;
    std::optional<std::string> timeStartFormatted;
    std::optional<std::string> timeStopFormatted;
    std::optional<DateTime> dateStart;
    std::optional<DateTime> dateStop;
    std::optional<std::string> productCode;

    // A formatted time that is not given takes the text of its time when that is given.
    MenuValidityContent&& withFormattedTimes() &&;

    MenuValidityContent copy() const { return *this; }
    friend bool operator==(const MenuValidityContent&, const MenuValidityContent&) = default;
};

// A restriction on when something applies: "S", "M", "O" (time range of the day), "G" (days),
// "P" (date range), "A" (product code); other types carry nothing. Rules are carried, not evaluated.
struct MenuValidityRule {
    std::int64_t index = 1;
    std::string type;
    MenuValidityContent content;

    MenuValidityRule() = default;
    MenuValidityRule(std::int64_t index, std::string type, MenuValidityContent content = {})
        : index(index), type(std::move(type)), content(std::move(content)) {}

    static MenuValidityRule fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    MenuValidityRule copy() const { return *this; }

    friend bool operator==(const MenuValidityRule&, const MenuValidityRule&) = default;
};

}  // namespace km
