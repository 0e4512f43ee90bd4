/*
 * Converts the signage screen settings to and from JSON and gives printable names for their
 * enumerations. Three name tables pair enumerators with their texts; the field table uses them as
 * codecs, and the toString overloads take the value's name from the same tables.
 */
#include "signage_config.h"

#include "model/table_record.h"

namespace km {

namespace {

// The texts are the stored form, so changing one makes documents saved with the old name fail to
// read. A new enumerator needs its row here as well.
constexpr json::EnumName<SignageLayout> kLayoutNames[] = {
    {SignageLayout::menu_full, "menu_full"},
    {SignageLayout::queue_full, "queue_full"},
    {SignageLayout::split_horizontal, "split_horizontal"},
    {SignageLayout::split_vertical, "split_vertical"},
    {SignageLayout::menu_ticker, "menu_ticker"},
    {SignageLayout::image_slideshow, "image_slideshow"},
};
constexpr json::Enum<SignageLayout> kLayouts{kLayoutNames};

constexpr json::EnumName<SignageTheme> kThemeNames[] = {
    {SignageTheme::dark, "dark"},
    {SignageTheme::light, "light"},
    {SignageTheme::high_contrast, "high_contrast"},
};
constexpr json::Enum<SignageTheme> kThemes{kThemeNames};

constexpr json::EnumName<SignageFrameType> kFrameTypeNames[] = {
    {SignageFrameType::none, "none"},
    {SignageFrameType::wood_classic, "wood_classic"},
    {SignageFrameType::wood_rustic, "wood_rustic"},
    {SignageFrameType::gold_baroque, "gold_baroque"},
    {SignageFrameType::modern_black, "modern_black"},
    {SignageFrameType::modern_white, "modern_white"},
    {SignageFrameType::industrial, "industrial"},
    {SignageFrameType::custom, "custom"},
};
constexpr json::Enum<SignageFrameType> kFrameTypes{kFrameTypeNames};

// The enumeration codecs are passed directly as field codecs, which keeps the accepted names equal
// to the written ones. Keys missing from the document leave the struct's defaults, such as 300
// seconds for menuRefreshSeconds.
const json::Fields<SignageConfig>& signageFields() {
    using S = SignageConfig;
    static const json::Fields<S> f{
        json::field("enabled", &S::enabled, json::Bool{}),
        json::field("layout", &S::layout, kLayouts),
        json::field("theme", &S::theme, kThemes),
        json::field("menuRefreshSeconds", &S::menuRefreshSeconds, json::Int<>{}),
        json::field("queueRefreshSeconds", &S::queueRefreshSeconds, json::Int<>{}),
        json::field("menuScrollDelaySeconds", &S::menuScrollDelaySeconds, json::Int<>{}),
        json::field("frameEnabled", &S::frameEnabled, json::Bool{}),
        json::field("frameType", &S::frameType, kFrameTypes),
        json::field("frameCustomImg", &S::frameCustomImg, json::Text{}),
        json::field("frameThickness", &S::frameThickness, json::Int<>{}),
    };
    return f;
}

}  // namespace

// The type prefix exists only in this text, not in the JSON: queue_full gives
// "SignageLayout.queue_full" here but travels as "queue_full", so the result cannot be fed back to
// the reader.
std::string toString(SignageLayout layout) {
    return "SignageLayout." + std::string(kLayouts.name(layout));
}
std::string toString(SignageTheme theme) {
    return "SignageTheme." + std::string(kThemes.name(theme));
}
std::string toString(SignageFrameType frameType) {
    return "SignageFrameType." + std::string(kFrameTypes.name(frameType));
}

KM_TABLE_RECORD_JSON(SignageConfig, signageFields)

}  // namespace km
