#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

using km::DateTime;

TEST(DateTime, WritesIsoWithMillisecondsAndMicroseconds) {
    EXPECT_EQ(DateTime::utc(2024, 3, 5, 18, 42, 7, 31).toIso8601(), "2024-03-05T18:42:07.031Z");
    EXPECT_EQ(DateTime::utc(2024, 3, 5, 18, 42, 7, 31, 250).toIso8601(), "2024-03-05T18:42:07.031250Z");
    km::test::ScopedTimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 19, 42, 7, 31).toIso8601(), "2024-03-05T19:42:07.031");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 19, 42, 7, 31).toUtc().toIso8601(), "2024-03-05T18:42:07.031Z");
}

TEST(DateTime, ParsesTheIsoForms) {
    struct Case {
        const char* text;
        const char* written;  // nullptr: refused
    };
    const Case cases[] = {
        {"2024-03-05T18:42:07.031Z", "2024-03-05T18:42:07.031Z"},
        {"2024-03-05T18:42:07.031250Z", "2024-03-05T18:42:07.031250Z"},
        {"2024-03-05T18:42:07.0312509Z", "2024-03-05T18:42:07.031250Z"},
        {"2024-03-05 19:42:07", "2024-03-05T19:42:07.000"},
        {"2024-03-05", "2024-03-05T00:00:00.000"},
        {"2024-03-05T20:42:07+02:00", "2024-03-05T18:42:07.000Z"},
        {"20240305T184207Z", "2024-03-05T18:42:07.000Z"},
        {"2024-03-05T18:42", "2024-03-05T18:42:00.000"},
        {"", nullptr},
        {"oggi", nullptr},
        {"2024-13-05", nullptr},
        {"2024-03-05T18:42:07Zx", nullptr},
        {"05/03/2024", nullptr},
    };
    for (const auto& c : cases) {
        auto d = DateTime::parse(c.text);
        if (c.written) {
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->toIso8601(), c.written) << c.text;
        } else {
            EXPECT_FALSE(d.has_value()) << c.text;
        }
    }
}

TEST(DateTime, LocalAndUtcAreTheSameInstant) {
    km::test::ScopedTimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");  // UTC+1 in March
    DateTime local = DateTime::local(2024, 3, 5, 19, 42, 7);
    EXPECT_EQ(local.toUtc().toIso8601(), "2024-03-05T18:42:07.000Z");
    EXPECT_FALSE(local == local.toUtc());
    EXPECT_EQ(local.microsecondsSinceEpoch(), local.toUtc().microsecondsSinceEpoch());
    EXPECT_EQ(DateTime::roundedNowUtc().microsecondsSinceEpoch() % 1000, 0);
    EXPECT_EQ(DateTime::utc(2024, 3, 4).fields().weekday, 1);
}
