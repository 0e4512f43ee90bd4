/*
 * Checks how instants are written as ISO 8601 text, read back and converted between local time and
 * UTC. Tests that depend on the offset set a zone by rule, so that their results do not depend on
 * the machine's own. Fixed examples cover the accepted and refused forms, a repeatable
 * pseudo-random run covers the round trip, and the C library's conversion serves as reference
 * around the clock changes.
 */
#include "foundation/date_time.h"

#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "support/time_zone.h"

using km::DateTime;

TEST(DateTime, WritesIsoWithMillisecondsAndMicroseconds) {
    EXPECT_EQ(DateTime::utc(2024, 3, 5, 18, 42, 7, 31).toIso8601(), "2024-03-05T18:42:07.031Z");
    EXPECT_EQ(DateTime::utc(2024, 3, 5, 18, 42, 7, 31, 250).toIso8601(), "2024-03-05T18:42:07.031250Z");
    // The rule means UTC+1, with summer time from the last Sunday of March to the last Sunday of
    // October; 19:42 on 5 March is therefore 18:42 UTC. Local texts carry no "Z".
    km::test::ScopedTimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 19, 42, 7, 31).toIso8601(), "2024-03-05T19:42:07.031");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 19, 42, 7, 31).toUtc().toIso8601(), "2024-03-05T18:42:07.031Z");
}

TEST(DateTime, ParsesTheIsoForms) {
    struct Case {
        const char* text;
        const char* written;  // nullptr: refused
    };
    // Digits past the microsecond are cut, not rounded: .0312509 gives .031250. An offset is
    // subtracted to reach UTC, so 10:00 at -23:59 becomes 09:59 on the next day. Hour 24 is
    // accepted only as exactly 24:00:00, which is midnight of the following day.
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
        // Texts that name no real instant, or one beyond what the type holds, are unparsable.
        {"2023-02-31", nullptr},
        {"2023-02-29", nullptr},
        {"2024-02-29", "2024-02-29T00:00:00.000"},
        {"2024-04-31T10:00:00Z", nullptr},
        {"2024-01-01T24:59:59", nullptr},
        {"2024-01-01T24:00:00.001Z", nullptr},
        {"2024-12-31T24:00:00Z", "2025-01-01T00:00:00.000Z"},
        {"2024-01-01T10:00:00+99:99", nullptr},
        {"2024-01-01T10:00:00+23:60", nullptr},
        {"2024-01-01T10:00:00-23:59", "2024-01-02T09:59:00.000Z"},
        {"999999-01-01T00:00:00Z", nullptr},
        {"-999999-01-01T00:00:00Z", nullptr},
        {"+200000-06-30T12:00:00Z", "+200000-06-30T12:00:00.000Z"},
        {"-200000-06-30T12:00:00Z", "-200000-06-30T12:00:00.000Z"},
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
    // Equality also compares the UTC mark, so two values for one instant differ when only one of
    // them is marked; instants are compared through their microseconds.
    EXPECT_FALSE(local == local.toUtc());
    EXPECT_EQ(local.microsecondsSinceEpoch(), local.toUtc().microsecondsSinceEpoch());
    // A remainder of 0 shows that the current time is held in whole milliseconds.
    EXPECT_EQ(DateTime::roundedNowUtc().microsecondsSinceEpoch() % 1000, 0);
    // 4 March 2024 is a Monday, which fixes Monday as weekday 1.
    EXPECT_EQ(DateTime::utc(2024, 3, 4).fields().weekday, 1);
}

TEST(DateTime, EveryWrittenTextReadsBackToTheSameInstant) {
    km::test::ScopedTimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");
    // Instants spread over the whole range a text may name, in both marks.
    const std::int64_t span = 100'000'000LL * 86'400'000'000LL - 86'400'000'000LL;
    // A fixed start makes the shift-and-xor sequence below the same on each run, so a failure can
    // be repeated.
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The lowest bit of x gives the sign and the other bits the size. The span is one day
        // short of 100,000,000 days, which leaves room for the local offset at either end.
        std::int64_t us = static_cast<std::int64_t>((x >> 1) % static_cast<std::uint64_t>(span));
        if (x & 1) us = -us;
        for (bool utc : {true, false}) {
            DateTime d = DateTime::fromMicrosecondsSinceEpoch(us, utc);
            auto back = DateTime::parse(d.toIso8601());
            ASSERT_TRUE(back.has_value()) << d.toIso8601();
            EXPECT_EQ(*back, d) << d.toIso8601();
        }
    }
}

// A local text names the instant that the system's own conversion gives, also where the offset
// changes (an hour skipped on 31 March, one repeated on 27 October) and on an ordinary day.
TEST(DateTime, LocalTextsNameTheInstantTheSystemGives) {
    km::test::ScopedTimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const char* day :
         {"2024-03-30", "2024-03-31", "2024-04-01", "2024-06-28", "2024-10-26", "2024-10-27", "2024-10-28"}) {
        // One text every ten minutes, 144 a day: minute 150 gives "02:30", which on 31 March falls
        // in the skipped hour.
        for (int minutes = 0; minutes < 24 * 60; minutes += 10) {
            char text[32];
            std::snprintf(text, sizeof text, "%sT%02d:%02d:00", day, minutes / 60, minutes % 60);
            std::tm wall{};
            ASSERT_NE(strptime(text, "%Y-%m-%dT%H:%M:%S", &wall), nullptr);
            // Lets mktime decide whether summer time applies. With the 0 left by the initialiser,
            // 12:00 on 28 June would be taken as standard time and give 11:00 UTC instead of
            // 10:00.
            wall.tm_isdst = -1;
            const std::time_t system = mktime(&wall);
            auto d = DateTime::parse(text);
            ASSERT_TRUE(d.has_value()) << text;
            EXPECT_EQ(d->microsecondsSinceEpoch(), static_cast<std::int64_t>(system) * 1000000) << text;
            EXPECT_FALSE(d->isUtc());
        }
    }
}
