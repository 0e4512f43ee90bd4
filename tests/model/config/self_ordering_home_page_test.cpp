/*
 * Checks how the self-ordering and dynamic home page records are read from JSON text and written
 * back. The rich fixtures hold the keys in the order the writer emits them, so a round trip can be
 * compared as one string. Smaller inputs such as "{}" isolate defaults and conversions, and the
 * failure tests pair an input with the full message, which starts with the path of the offending
 * key. The same fixtures feed the property macros at the end, so a key added to a record has to be
 * added here as well.
 */
#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "model/config/dynamic_home_page.h"
#include "model/config/self_ordering.h"

using km::DynamicHomePageAction;
using km::DynamicHomePageActions;
using km::DynamicHomePageButton;
using km::DynamicHomePageButtonShape;
using km::DynamicHomePageSettings;
using km::SelfOrdering;
using km::test::readAs;
using km::test::roundTrip;

namespace {

// Key order and spacing must match the writer, because the comparison is on text and not on parsed
// values. The values differ from the defaults (5 against 0, "12.5" against null), so a key lost
// while reading would show up.
constexpr const char* kRichSelfOrdering =
    R"({"tablesNeedsUnblock":true,"delayOrder":5,"itsHotel":true,"unblockClassMode":true,)"
    R"("selfOrderingActive":true,"minOrderable":"12.5","maxOrderable":"250","tableUnlockCode":"4321",)"
    R"("quantityPerPersonLimit":true})";

// Doubles keep a decimal part, as in 20.0, because that is how they are written back; a plain 20
// would read well but break the text comparison. The integers inside the action's data must stay
// [1,2], so that part is carried through without conversion.
constexpr const char* kRichButton =
    R"({"showOnlyIfTableIdIsSupplied":true,"dxVertical":10.5,"dyVertical":20.0,"dxHorizontal":30.25,)"
    R"("dyHorizontal":40.0,"widthVertical":100.0,"heightVertical":50.0,"widthHorizontal":120.0,)"
    R"("heightHorizontal":60.0,"title":"Ordina","action":{"action":"browsePage","data":{"page":"menu","n":[1,2]}},)"
    R"("imageUrl":"https://cdn.example.com/b.png","foregroundColor":"#FFFFFF","backgroundColor":"#E53935",)"
    R"("shape":"circle","borderWidth":2.0,"borderColor":"#000000","borderRadius":8.5,"fontSizeVertical":18.0,)"
    R"("fontSizeHorizontal":22.0})";

// The first piece is wrapped in std::string because two plain C strings cannot be joined with +.
// kRichButton is constexpr and so is ready before this string is built.
const std::string kRichHomePage =
    std::string(R"({"enabled":true,"horizontalImageUrl":"https://cdn.example.com/h.png",)") +
    R"("verticalImageUrl":"https://cdn.example.com/v.png","title":"Benvenuti","description":"Ordina dal tavolo",)" +
    R"("buttons":[)" + kRichButton + "]}";

}  // namespace

TEST(SelfOrdering, RoundTripAndDefaults) {
    EXPECT_EQ(roundTrip<SelfOrdering>(kRichSelfOrdering), kRichSelfOrdering);
    // One text serves both checks below: reading an empty object and writing a default-constructed
    // record must agree, so the reader's fallbacks cannot drift from the member initialisers.
    const char* defaults =
        R"({"tablesNeedsUnblock":false,"delayOrder":0,"itsHotel":false,"unblockClassMode":false,)"
        R"("selfOrderingActive":false,"minOrderable":null,"maxOrderable":null,"tableUnlockCode":null,)"
        R"("quantityPerPersonLimit":false})";
    EXPECT_EQ(roundTrip<SelfOrdering>("{}"), defaults);
    EXPECT_EQ(km::json::serialize(SelfOrdering{}.toJson()), defaults);
}

TEST(SelfOrdering, AmountsTakeACommaAndNeverFail) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Amounts are accepted as text or as a number and are written back as text, so 7 becomes "7".
    // Input that is no amount gives null instead of a read error.
    const Case cases[] = {
        {R"({"minOrderable":"12,5"})", R"("12.5")"},  // a comma is the decimal point
        {R"({"minOrderable":7})", R"("7")"},
        {R"({"minOrderable":"dodici"})", "null"},  // no amount: none, and no failure
        {R"({"minOrderable":true})", "null"},
        {R"({"minOrderable":null})", "null"},
    };
    // Picks the one key out of the written object, so a case need not spell out the others.
    for (const auto& c : cases)
        EXPECT_EQ(km::json::serialize(readAs<SelfOrdering>(c.text).toJson().as_object().at("minOrderable")),
                  c.written)
            << c.text;
    // The fraction is cut off, not rounded: 9.9 gives 9 where rounding would give 10.
    EXPECT_EQ(readAs<SelfOrdering>(R"({"delayOrder":9.9})").delayOrder, 9);
}

TEST(DynamicHomePage, RoundTripsKeepTheActionData) {
    EXPECT_EQ(roundTrip<DynamicHomePageSettings>(kRichHomePage), kRichHomePage);
    EXPECT_EQ(roundTrip<DynamicHomePageButton>(kRichButton), kRichButton);
    // A text round trip cannot show which enumerator a name was mapped to, so two of them are
    // checked directly.
    const DynamicHomePageButton button = readAs<DynamicHomePageButton>(kRichButton);
    EXPECT_EQ(button.shape, DynamicHomePageButtonShape::circle);
    EXPECT_EQ(button.action.action, DynamicHomePageActions::browsePage);
    // Integer numbers read as floating-point values and are written back as such.
    EXPECT_EQ(roundTrip<DynamicHomePageButton>(R"({"dxVertical":3,"borderWidth":1})"),
              roundTrip<DynamicHomePageButton>(R"({"dxVertical":3.0,"borderWidth":1.0})"));
    // These are the names listed in the unknown-action message further down. A null data is still
    // written as a key, not dropped.
    for (const char* action : {"none", "askQr", "browsePage", "rewriteUriContext"}) {
        const std::string text = std::string(R"({"action":")") + action + R"(","data":null})";
        EXPECT_EQ(roundTrip<DynamicHomePageAction>(text), text);
    }
}

TEST(DynamicHomePage, Defaults) {
    EXPECT_EQ(
        roundTrip<DynamicHomePageButton>("{}"),
        R"({"showOnlyIfTableIdIsSupplied":false,"dxVertical":0.0,"dyVertical":0.0,"dxHorizontal":0.0,)"
        R"("dyHorizontal":0.0,"widthVertical":0.0,"heightVertical":0.0,"widthHorizontal":0.0,)"
        R"("heightHorizontal":0.0,"title":null,"action":{"action":"none","data":null},"imageUrl":null,)"
        R"("foregroundColor":null,"backgroundColor":null,"shape":null,"borderWidth":null,"borderColor":null,)"
        R"("borderRadius":null,"fontSizeVertical":null,"fontSizeHorizontal":null})");
    // A null list reads as an empty one and is written as [], while the absent texts stay null.
    EXPECT_EQ(roundTrip<DynamicHomePageSettings>(R"({"buttons":null})"),
              R"({"enabled":false,"horizontalImageUrl":null,"verticalImageUrl":null,"title":null,)"
              R"("description":null,"buttons":[]})");
}

TEST(DynamicHomePage, FailuresNameTheirKeyPath) {
    // Leaving out the whole action gives "none", but an action object that is present must carry
    // its own action key, and null there counts as missing. List positions in the path start at 0.
    km::test::expectReadErrors<DynamicHomePageSettings>({
        {R"({"buttons":[{"action":{"action":"openPage"}}]})",
         R"(buttons[0].action.action: unknown value, expected one of "none", "askQr", "browsePage", )"
         R"("rewriteUriContext")"},
        {R"({"buttons":[{"action":{"data":1}}]})", "buttons[0].action.action: required key missing"},
        {R"({"buttons":[{"action":{"action":null}}]})", "buttons[0].action.action: required key missing"},
        {R"({"buttons":[{"shape":"square"}]})",
         R"(buttons[0].shape: unknown value, expected one of "rectangle", "circle")"},
        {R"({"buttons":[{"dxVertical":"10"}]})", "buttons[0].dxVertical: expected number, got text"},
        {R"({"buttons":["b"]})", "buttons[0]: expected object, got text"},
        {R"({"enabled":1})", "enabled: expected boolean, got number"},
        {R"({"title":false})", "title: expected text, got boolean"},
    });
    // No conversion between text and numbers happens for these keys, unlike for the amounts above.
    km::test::expectReadErrors<SelfOrdering>({
        {R"({"tableUnlockCode":4321})", "tableUnlockCode: expected text, got number"},
        {R"({"delayOrder":"5"})", "delayOrder: expected number, got text"},
        {R"({"itsHotel":"no"})", "itsHotel: expected boolean, got text"},
    });
}

KM_RECORD_PROPERTY(km::SelfOrdering, kRichSelfOrdering);
KM_RECORD_PROPERTY(km::DynamicHomePageButton, kRichButton);
// Stands after the definition of kRichHomePage, and the pointer stays valid because the string
// lives as long as the program.
KM_RECORD_PROPERTY(km::DynamicHomePageSettings, kRichHomePage.c_str());
KM_RECORD_PROPERTY(km::DynamicHomePageAction, R"({"action":"askQr","data":[1,"due",{"tre":3.5}]})");
