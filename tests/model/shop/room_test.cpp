/*
 * Checks rooms and the furniture placed in them: the JSON round trip, the defaults, the key, the
 * independence of copies and the error paths. Rooms are compared mostly as serialized text, so
 * number formatting and key order matter too. One rich fixture feeds the round trip, the copy test
 * and the property macro.
 */
#include "model/shop/room.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::Furniture;
using km::Room;

using km::test::readAs;

namespace {

// Positions are written as whole numbers and sizes with a decimal part, so 120.0 must not come
// back as 120. The second piece of furniture has only an id, which covers the null position and
// size.
constexpr const char* kRichRoom =
    R"({"_id":"room-1","pixmap":"sala.png","ccrvn":"S1","description":"Sala grande",)"
    R"("tables":["t1","t2","t3"],"menuIDS":["pranzo","cena"],"ordering":2,)"
    R"("furnitures":[{"id":"f1","pixmap":"bancone.png","position":{"x":10,"y":-4},"size":{"w":120.0,"h":40.5}},)"
    R"({"id":"f2","pixmap":null,"position":null,"size":null}],)"
    R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Pizzeria"}]}})";

std::string write(const Room& r) {
    return json::serialize(r.toJson());
}

}  // namespace

TEST(Room, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Room>(kRichRoom)), kRichRoom);
    const Room r = readAs<Room>(kRichRoom);
    EXPECT_EQ(r.key(), "room-1");
    EXPECT_EQ(r.storeKey(), "rooms/room-1");
    EXPECT_EQ(r.furnitures.size(), 2u);
    EXPECT_EQ(r.furnitures[0].size->h, 40.5);
}

TEST(Room, EmptyObjectHasEmptyListsAndNoKey) {
    // For tables and furnitures, a null and an absent key both read as an empty list and are
    // written as []. The menuIDS list keeps its null, so there "not given" stays distinct from
    // "empty".
    for (const char* text : {"{}", R"({"tables":null,"furnitures":null})"}) {
        const Room r = readAs<Room>(text);
        EXPECT_EQ(write(r),
                  R"({"_id":null,"pixmap":null,"ccrvn":null,"description":null,"tables":[],"menuIDS":null,)"
                  R"("ordering":null,"furnitures":[],"printerMappings":null})")
            << text;
        // Reading a room without an _id succeeds. The failure comes only when its key is asked
        // for, so callers must be sure there is an id first.
        EXPECT_THROW((void)r.key(), std::logic_error);
    }
    EXPECT_EQ(readAs<Room>(R"({"ordering":3.7})").ordering, 3);
}

TEST(Room, CopyHoldsItsOwnFurnitureAndLists) {
    const Room source = readAs<Room>(kRichRoom);
    Room copy = source.copy();
    EXPECT_EQ(write(copy), kRichRoom);
    EXPECT_EQ(copy.furnitures, source.furnitures);
    EXPECT_NE(&copy.furnitures[0], &source.furnitures[0]);
    // Each change touches a different nested part of the copy: a furniture's position, the
    // furniture list, the tables, the menu list and the printer mappings. Any one of them shared
    // with the source would alter the text compared at the end.
    copy.furnitures[0].position->x = 99;
    copy.furnitures.emplace_back();
    copy.tables.push_back("t9");
    copy.menuIDS->clear();
    copy.printerMappings->mappings.clear();
    EXPECT_EQ(write(source), kRichRoom);
}

TEST(Room, ReadFailuresNameTheKey) {
    // The paths combine list positions and nested keys, as in furnitures[0].position.x, where the
    // index counts from zero.
    km::test::expectReadErrors<km::Room>({
        {R"({"_id":7})", "_id: expected text, got number"},
        {R"({"tables":["t1",2]})", "tables[1]: expected text, got number"},
        {R"({"furnitures":["f1"]})", "furnitures[0]: expected object, got text"},
        {R"({"furnitures":[{"position":{"x":"1"}}]})", "furnitures[0].position.x: expected number, got text"},
        {R"({"ordering":"1"})", "ordering: expected number, got text"},
        {R"({"printerMappings":{"mappings":null}})", "printerMappings.mappings: required key missing"},
    });
}

TEST(Furniture, KeysInOrderAndDefaults) {
    const char* text = R"({"id":"f1","pixmap":"p.png","position":{"x":1,"y":2},"size":{"w":3.5,"h":4.0}})";
    EXPECT_EQ(json::serialize(Furniture::fromJson(json::parse(text)).toJson()), text);
    // Furniture has no required keys: an empty object reads and is written with four nulls.
    EXPECT_EQ(json::serialize(Furniture::fromJson(json::parse("{}")).toJson()),
              R"({"id":null,"pixmap":null,"position":null,"size":null})");
    km::test::expectReadErrors<Furniture>({
        {R"({"size":{"w":"3"}})", "size.w: expected number, got text"},
        {R"({"id":["f1"]})", "id: expected text, got list"},
    });
}

KM_RECORD_PROPERTY(km::Room, kRichRoom);
KM_RECORD_PROPERTY(km::Furniture,
                   R"({"id":"f1","pixmap":"p.png","position":{"x":1,"y":2},"size":{"w":3.5,"h":4.0}})");
