/*
 * Exercises deserializeList, which turns a JSON list into records, returns them in list order and
 * keeps them in the shared MemoryStorage under collection/id keys. The fixture installs an
 * in-memory backend before each test, so stored entries can be compared with the returned ones. A
 * new list replaces the records of its own collection, while a list that fails leaves the store as
 * it was.
 */
#include "model/shop/deserialize_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/json_test_helpers.h"

#include "foundation/json.h"
#include "foundation/memory_storage.h"
#include "model/shop/room.h"
#include "model/shop/table.h"

namespace json = km::json;
using km::InMemoryStorageBackend;
using km::MemoryStorage;
using km::Room;
using km::Table;

namespace {

class DeserializeListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MemoryStorage::resetForTests();
        auto backend = std::make_unique<InMemoryStorageBackend>();
        // The pointer must be taken before the move, which leaves backend empty.
        memory = backend.get();
        MemoryStorage::instance().setBackend(std::move(backend));
    }
    void TearDown() override { MemoryStorage::resetForTests(); }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& [key, record] : memory->entries()) out.push_back(key);
        // Sorted so that the expectations do not depend on the order in which the backend lists
        // its entries.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Not owned: MemoryStorage holds the backend, so this must not be used after a reset.
    InMemoryStorageBackend* memory = nullptr;
};

}  // namespace

TEST_F(DeserializeListTest, EachDownloadReplacesTheRecordsOfItsCollection) {
    km::deserializeList<Table>("tables", json::parse(R"([{"_id":"t1","createdAt":"2024-04-01"}])"));
    const auto rooms = km::deserializeList<Room>("rooms", json::parse(R"([{"_id":"r1"},{"_id":"r2"}])"));
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[1]->id, "r2");  // list order
    // The store holds the very records returned.
    EXPECT_EQ(memory->entries().at("rooms/r1").get(), rooms[0].get());

    const auto again = km::deserializeList<Room>("rooms", json::parse(R"([{"_id":"r3"}])"));
    // r1 and r2 are gone, but the table stays, since only the named collection is replaced.
    EXPECT_EQ(keys(), (std::vector<std::string>{"rooms/r3", "tables/t1"}));

    // Tables without id share one key, the later one wins.
    const auto tables = km::deserializeList<Table>(
        "tables",
        json::parse(R"([{"createdAt":"2024-04-01","places":2},{"createdAt":"2024-04-01","places":8}])"));
    EXPECT_EQ(keys(), (std::vector<std::string>{"rooms/r3", "tables/undefined"}));
    EXPECT_EQ(memory->entries().at("tables/undefined").get(), tables[1].get());
}

TEST_F(DeserializeListTest, AListThatFailsLeavesTheStoreAsItWas) {
    km::deserializeList<Room>("rooms", json::parse(R"([{"_id":"r1"}])"));
    struct Case {
        const char* list;
        const char* message;
    };
    // In the first two lists a good r2 comes before the bad item. It must not be stored, so the
    // whole list has to be read before the store changes.
    const Case cases[] = {
        {R"([{"_id":"r2"},{"_id":5}])", "[1]._id: expected text, got number"},
        {R"([{"_id":"r2"},"r3"])", "[1]: expected object, got text"},
        {R"({"_id":"r2"})", "expected list, got object"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::test::jsonErrorOf([&] { km::deserializeList<Room>("rooms", json::parse(c.list)); }),
                  c.message)
            << c.list;
        EXPECT_EQ(keys(), std::vector<std::string>{"rooms/r1"}) << c.list;
    }
    // A room without id cannot be stored.
    EXPECT_THROW(km::deserializeList<Room>("rooms", json::parse(R"([{"_id":"r2"},{}])")), std::logic_error);
    // r2 had an id and came first, yet r1 is still there: a missing id must be noticed before
    // anything is replaced.
    EXPECT_EQ(keys(), std::vector<std::string>{"rooms/r1"});
}

TEST_F(DeserializeListTest, BeforeTheConnectionNothingIsKept) {
    // Undoes the backend installed by SetUp; the memory pointer must not be used from here on.
    MemoryStorage::resetForTests();
    const auto rooms = km::deserializeList<Room>("rooms", json::parse(R"([{"_id":"r1"}])"));
    EXPECT_EQ(rooms.size(), 1u);
    // The cast gives null for a backend of another type, which shows that reading the list did not
    // install an in-memory one.
    EXPECT_EQ(dynamic_cast<InMemoryStorageBackend*>(&MemoryStorage::instance().backend()), nullptr);
}
