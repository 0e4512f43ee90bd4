#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include "foundation/json_fwd.h"

namespace km {

// What a button of the ordering app's home page does.
enum class DynamicHomePageActions { none, askQr, browsePage, rewriteUriContext };

// A button's action and the data it needs, kept as it was received.
struct DynamicHomePageAction {
    DynamicHomePageActions action = DynamicHomePageActions::none;
    std::optional<boost::json::value> data;

    // "action" is required and must name one of the four actions.
    static DynamicHomePageAction fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DynamicHomePageAction&, const DynamicHomePageAction&) = default;
};

enum class DynamicHomePageButtonShape { rectangle, circle };

// A freely placed button of the home page, positioned and sized for each screen orientation.
struct DynamicHomePageButton {
    bool showOnlyIfTableIdIsSupplied = false;
    double dxVertical = 0;
    double dyVertical = 0;
    double dxHorizontal = 0;
    double dyHorizontal = 0;
    double widthVertical = 0;
    double heightVertical = 0;
    double widthHorizontal = 0;
    double heightHorizontal = 0;
    std::optional<std::string> title;
    DynamicHomePageAction action;
    std::optional<std::string> imageUrl;
    std::optional<std::string> foregroundColor;
    std::optional<std::string> backgroundColor;
    std::optional<DynamicHomePageButtonShape> shape;
    std::optional<double> borderWidth;
    std::optional<std::string> borderColor;
    std::optional<double> borderRadius;
    std::optional<double> fontSizeVertical;
    std::optional<double> fontSizeHorizontal;

    static DynamicHomePageButton fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DynamicHomePageButton&, const DynamicHomePageButton&) = default;
};

// The ordering app's home page: a picture per screen orientation, a title, a description and the
// buttons placed over them.
struct DynamicHomePageSettings {
    bool enabled = false;
    std::optional<std::string> horizontalImageUrl;
    std::optional<std::string> verticalImageUrl;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::vector<DynamicHomePageButton> buttons;

    static DynamicHomePageSettings fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DynamicHomePageSettings&, const DynamicHomePageSettings&) = default;
};

}  // namespace km
