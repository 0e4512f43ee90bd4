#include "foundation/shared_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using km::SharedBox;

struct Record {
    std::string name;
    std::vector<int> values;
    friend bool operator==(const Record&, const Record&) = default;
};

TEST(SharedBox, CopiesShareUntilOneChangesAndThenDiffer) {
    SharedBox<Record> a = Record{"margherita", {1, 2}};
    const SharedBox<Record> b = a;
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_EQ(b->name, "margherita");  // reading a const copy keeps the sharing
    EXPECT_TRUE(a.sharesWith(b));

    a->name = "marinara";  // the change gives `a` its own record
    EXPECT_FALSE(a.sharesWith(b));
    EXPECT_EQ(a->name, "marinara");
    EXPECT_EQ(b->name, "margherita");
    EXPECT_NE(a, b);

    // A box alone changes its record in place.
    Record* own = a.get();
    (*a).values.push_back(3);
    EXPECT_EQ(a.get(), own);
    EXPECT_EQ(a->values, (std::vector<int>{1, 2, 3}));
}

TEST(SharedBox, EmptyBoxesAndEqualityByValue) {
    SharedBox<Record> empty;
    SharedBox<Record> none = std::nullopt;
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(empty, none);
    EXPECT_THROW((void)empty.value(), std::bad_optional_access);

    SharedBox<Record> x = Record{"a", {}};
    SharedBox<Record> y = std::optional<Record>(Record{"a", {}});
    EXPECT_FALSE(x.sharesWith(y));
    EXPECT_EQ(x, y);
    EXPECT_NE(x, empty);

    SharedBox<Record> z = x;
    z.reset();  // emptying a copy leaves the other whole
    EXPECT_TRUE(x.has_value());
    EXPECT_EQ(x->name, "a");
}

}  // namespace
