/*
 * Checks how riders, their areas and their state are read, written and copied. Missing identifiers
 * are generated during reading, so two riders read from the same empty object differ, and the
 * expected texts have to take the identifier from the rider itself. The number rules vary by
 * field: capacities lose their fraction, while coordinates must be written with one. A copy keeps
 * the rider's data but not the state.
 */
#include "model/config/rider.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::Rider;
using km::RiderLoadCapacityClass;

using km::test::readErrorOf;

TEST(Rider, RoundTripKeepsKeyOrder) {
    // In loadCapacity, large stands before small and has to come back that way, although the
    // messages list the classes as small, medium, large. Coordinates such as 45.0 must keep their
    // fraction, because a plain 45 would be refused on the next read.
    const char* text =
        R"({"_id":"r1","active":false,"fcmId":"f","firstName":"Anna","lastName":"Neri","phone":"333",)"
        R"("areas":[{"id":"a1","active":false,"name":"Centro","vertices":[{"latitude":45.0,"longitude":9.25}]}],)"
        R"("loadCapacity":{"large":1,"small":4},)"
        R"("state":{"position":{"latitude":45.5,"longitude":9.0},"loadCapacity":{"medium":2}},)"
        R"("pin":"1234","computeLoadCapacityByItemSize":true})";
    EXPECT_EQ(json::serialize(Rider::fromJson(json::parse(text)).toJson()), text);
}

TEST(Rider, EmptyObjectTakesDefaults) {
    Rider a = Rider::fromJson(json::parse("{}"));
    Rider b = Rider::fromJson(json::parse("{}"));
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.active);
    std::string written = json::serialize(a.toJson());
    EXPECT_EQ(
        written,
        R"({"_id":")" + a.id +
            R"(","active":true,"fcmId":null,"firstName":null,"lastName":null,"phone":null,)"
            R"("areas":[],"loadCapacity":{},"state":null,"pin":null,"computeLoadCapacityByItemSize":false})");

    // A given area identifier is kept; further down, an area without one gets a generated text of
    // 36 characters, as riders do.
    km::Area area = km::Area::fromJson(json::parse(R"({"id":"a"})"));
    EXPECT_TRUE(area.active);
    EXPECT_TRUE(area.vertices.empty());
    EXPECT_EQ(km::Area::fromJson(json::parse("{}")).id.size(), 36u);
}

TEST(Rider, CapacityCutsFractionsAndKnowsOnlyTheThreeClasses) {
    Rider r = Rider::fromJson(json::parse(R"({"loadCapacity":{"medium":2.9}})"));
    // The lookup returns a pointer, and the fatal check ends the test before a null one is
    // dereferenced below.
    ASSERT_NE(r.loadCapacity.get(RiderLoadCapacityClass::medium), nullptr);
    EXPECT_EQ(*r.loadCapacity.get(RiderLoadCapacityClass::medium), 2);
    // The class names are keys here, so an unknown one is reported with the key itself at the end
    // of the path.
    EXPECT_EQ(readErrorOf<Rider>(R"({"loadCapacity":{"huge":1}})"),
              R"(loadCapacity.huge: unknown value, expected one of "small", "medium", "large")");
    EXPECT_EQ(readErrorOf<Rider>(R"({"loadCapacity":{"small":"1"}})"),
              "loadCapacity.small: expected number, got text");
    EXPECT_EQ(readErrorOf<Rider>(
                  R"({"state":{"position":{"latitude":1.0,"longitude":2.0},"loadCapacity":{"x":1}}})"),
              R"(state.loadCapacity.x: unknown value, expected one of "small", "medium", "large")");
}

TEST(Rider, ReadFailures) {
    // A state needs both of its keys as soon as it exists, whereas a rider's own loadCapacity may
    // be absent and then reads as empty.
    EXPECT_EQ(readErrorOf<km::RiderState>(R"({"loadCapacity":{}})"), "position: required key missing");
    EXPECT_EQ(readErrorOf<km::RiderState>(R"({"position":{"latitude":1.0,"longitude":2.0}})"),
              "loadCapacity: required key missing");
    EXPECT_EQ(readErrorOf<km::Vertex>(R"({"latitude":45,"longitude":9.0})"),
              "latitude: expected number with a fraction, got number");
    EXPECT_EQ(readErrorOf<km::Vertex>(R"({"latitude":45.0})"), "longitude: required key missing");
    // The spelling decides, not the value: 4.5e1 is worth 45 and is accepted, while 45 was refused
    // above. "no error" is what the helper returns when the read succeeds.
    EXPECT_EQ(readErrorOf<km::Vertex>(R"({"latitude":4.5e1,"longitude":9.0})"), "no error");
    EXPECT_EQ(readErrorOf<Rider>(R"({"phone":333})"), "phone: expected text, got number");
    EXPECT_EQ(readErrorOf<Rider>(R"({"active":1})"), "active: expected boolean, got number");
    EXPECT_EQ(readErrorOf<Rider>(R"({"areas":{}})"), "areas: expected list, got object");
    EXPECT_EQ(readErrorOf<Rider>(R"({"areas":[{"vertices":[{"latitude":1}]}]})"),
              "areas[0].vertices[0].latitude: expected number with a fraction, got number");
}

TEST(Rider, CopyLeavesTheStateBehind) {
    Rider r{
        .id = "r1", .firstName = "Anna", .areas = {km::Area{.name = "Centro", .vertices = {{45.0, 9.0}}}}};
    r.loadCapacity.set(RiderLoadCapacityClass::small, 3);
    r.state = km::RiderState{.position = {1.0, 2.0}};
    Rider c = r.copy();
    EXPECT_EQ(c.id, "r1");
    EXPECT_FALSE(c.state.has_value());
    // Giving the state back makes the two riders equal, so the state is the only difference that
    // the comparison finds after a copy.
    c.state = r.state;
    EXPECT_EQ(c, r);
    // The area was built in code without an identifier, and it still got one, so generation is not
    // limited to reading JSON.
    EXPECT_EQ(r.areas[0].id.size(), 36u);
}

// Repeats the text of the first test, which is local to it, so a change in the written form has to
// be made in both places.
KM_RECORD_PROPERTY(
    km::Rider,
    R"({"_id":"r1","active":false,"fcmId":"f","firstName":"Anna","lastName":"Neri","phone":"333",)"
    R"("areas":[{"id":"a1","active":false,"name":"Centro","vertices":[{"latitude":45.0,"longitude":9.25}]}],)"
    R"("loadCapacity":{"large":1,"small":4},)"
    R"("state":{"position":{"latitude":45.5,"longitude":9.0},"loadCapacity":{"medium":2}},)"
    R"("pin":"1234","computeLoadCapacityByItemSize":true})");
