/*
 * Checks a process-wide object store through its in-memory backend: what it holds before that
 * backend is set, and how later puts and deletes change its entries. The fixture resets the store
 * before and after each test, so a backend set by one test does not reach the next.
 */
#include "foundation/memory_storage.h"

#include <gtest/gtest.h>

namespace {

struct Rec : km::DatabaseObject {
    std::string store, id;
    int n = 0;
    Rec(std::string s, std::string i, int v = 0) : store(std::move(s)), id(std::move(i)), n(v) {}
    std::string storeName() const override { return store; }
    std::string key() const override { return id; }
};

class MemoryStorageTest : public ::testing::Test {
  protected:
    void SetUp() override { km::MemoryStorage::resetForTests(); }
    void TearDown() override { km::MemoryStorage::resetForTests(); }
    // Null as long as the current backend is of another type, which is how the first test sees the
    // state before setBackend.
    static const km::InMemoryStorageBackend* mem() {
        return dynamic_cast<const km::InMemoryStorageBackend*>(&km::MemoryStorage::instance().backend());
    }
};

}  // namespace

TEST_F(MemoryStorageTest, KeepsNothingBeforeTheConnection) {
    auto& store = km::MemoryStorage::instance();
    store.put(std::make_shared<Rec>("rooms", "1"));
    store.deleteAllByType("rooms");  // no effect, no failure
    EXPECT_EQ(mem(), nullptr);
    store.setBackend(std::make_unique<km::InMemoryStorageBackend>());
    ASSERT_NE(mem(), nullptr);
    EXPECT_TRUE(mem()->entries().empty());
}

TEST_F(MemoryStorageTest, PutReplacesAndDeleteAllByTypeKeepsOtherCollections) {
    auto& store = km::MemoryStorage::instance();
    store.setBackend(std::make_unique<km::InMemoryStorageBackend>());
    store.put(std::make_shared<Rec>("tables", "undefined", 1));
    store.put(std::make_shared<Rec>("tables", "undefined", 2));
    store.put(std::make_shared<Rec>("rooms", "r1"));
    store.put(std::make_shared<Rec>("roomsExtra", "r1"));
    ASSERT_EQ(mem()->entries().size(), 3u);
    // Entries are named by store and key, so the second put to tables/undefined replaces the
    // first: four puts leave three entries, and n is 2.
    EXPECT_EQ(static_cast<const Rec&>(*mem()->entries().at("tables/undefined")).n, 2);
    store.deleteAllByType("rooms");
    EXPECT_EQ(mem()->entries().count("rooms/r1"), 0u);
    // This name begins with "rooms" too, so deleting by a bare prefix would have removed it.
    EXPECT_EQ(mem()->entries().count("roomsExtra/r1"), 1u);
    EXPECT_EQ(mem()->entries().count("tables/undefined"), 1u);
}
