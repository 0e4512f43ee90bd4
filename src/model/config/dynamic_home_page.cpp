/*
 * Maps the home page settings to and from JSON as three nested records: the settings hold a list
 * of buttons, and each button holds one action. Every level has its own field table, and an outer
 * table refers to the inner type as a record. The two enums are read and written by name through
 * the tables at the top.
 */
#include "dynamic_home_page.h"

#include "model/table_record.h"

namespace km {

namespace {

// The texts are the JSON spelling of each action. The enumerators can be renamed or reordered
// freely, but changing a text breaks the match with data already stored.
constexpr json::EnumName<DynamicHomePageActions> kActionNames[] = {
    {DynamicHomePageActions::none, "none"},
    {DynamicHomePageActions::askQr, "askQr"},
    {DynamicHomePageActions::browsePage, "browsePage"},
    {DynamicHomePageActions::rewriteUriContext, "rewriteUriContext"},
};
constexpr json::Enum<DynamicHomePageActions> kActions{kActionNames};

constexpr json::EnumName<DynamicHomePageButtonShape> kShapeNames[] = {
    {DynamicHomePageButtonShape::rectangle, "rectangle"},
    {DynamicHomePageButtonShape::circle, "circle"},
};
constexpr json::Enum<DynamicHomePageButtonShape> kShapes{kShapeNames};

// "action" is the only required key of the three tables. It is required only where an action
// object is present: a button without any action object keeps the default, none, while a button
// with "action": {} is refused.
const json::Fields<DynamicHomePageAction>& actionFields() {
    using A = DynamicHomePageAction;
    static const json::Fields<A> f{
        json::field("action", &A::action, kActions, json::Required),
        json::field("data", &A::data, json::Raw{}),
    };
    return f;
}

// A missing position or size stays 0, while a missing title, color, shape, border or font size
// stays empty. So "borderWidth": 0 and no "borderWidth" at all give different records, and they
// compare unequal.
const json::Fields<DynamicHomePageButton>& buttonFields() {
    using B = DynamicHomePageButton;
    static const json::Fields<B> f{
        json::field("showOnlyIfTableIdIsSupplied", &B::showOnlyIfTableIdIsSupplied, json::Bool{}),
        json::field("dxVertical", &B::dxVertical, json::Double{}),
        json::field("dyVertical", &B::dyVertical, json::Double{}),
        json::field("dxHorizontal", &B::dxHorizontal, json::Double{}),
        json::field("dyHorizontal", &B::dyHorizontal, json::Double{}),
        json::field("widthVertical", &B::widthVertical, json::Double{}),
        json::field("heightVertical", &B::heightVertical, json::Double{}),
        json::field("widthHorizontal", &B::widthHorizontal, json::Double{}),
        json::field("heightHorizontal", &B::heightHorizontal, json::Double{}),
        json::field("title", &B::title, json::Text{}),
        json::field("action", &B::action, json::Record<DynamicHomePageAction>{}),
        json::field("imageUrl", &B::imageUrl, json::Text{}),
        json::field("foregroundColor", &B::foregroundColor, json::Text{}),
        json::field("backgroundColor", &B::backgroundColor, json::Text{}),
        json::field("shape", &B::shape, kShapes),
        json::field("borderWidth", &B::borderWidth, json::Double{}),
        json::field("borderColor", &B::borderColor, json::Text{}),
        json::field("borderRadius", &B::borderRadius, json::Double{}),
        json::field("fontSizeVertical", &B::fontSizeVertical, json::Double{}),
        json::field("fontSizeHorizontal", &B::fontSizeHorizontal, json::Double{}),
    };
    return f;
}

// Nothing here is required, so an empty object reads as a disabled page with no texts, no images
// and no buttons.
const json::Fields<DynamicHomePageSettings>& settingsFields() {
    using S = DynamicHomePageSettings;
    static const json::Fields<S> f{
        json::field("enabled", &S::enabled, json::Bool{}),
        json::field("horizontalImageUrl", &S::horizontalImageUrl, json::Text{}),
        json::field("verticalImageUrl", &S::verticalImageUrl, json::Text{}),
        json::field("title", &S::title, json::Text{}),
        json::field("description", &S::description, json::Text{}),
        json::field("buttons", &S::buttons, json::List<json::Record<DynamicHomePageButton>>{}),
    };
    return f;
}

}  // namespace

// Each macro joins a type to its table. A member added to one of these structs needs a row in the
// table too, or it takes part in comparison but is lost on the way through JSON.
KM_TABLE_RECORD_JSON(DynamicHomePageAction, actionFields)

KM_TABLE_RECORD_JSON(DynamicHomePageButton, buttonFields)

KM_TABLE_RECORD_JSON(DynamicHomePageSettings, settingsFields)

}  // namespace km
