/*
 * Tests a ticking watch, a pie painter, an avatar's colours and a range view that puts a separator
 * between elements. The watch is driven by shortening its tick interval and running the real event
 * loop until its text changes. The pie is painted on a transparent image and judged by sampling
 * pixels at polar positions, so the sampling helpers must agree with the painter on centre and
 * radius. The colour tests compare plain values, while the view tests also look at object
 * addresses and count calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "monitor/widgets/composed_item_avatar.h"
#include "monitor/widgets/quantity_block.h"
#include "monitor/widgets/row_column_separator.h"
#include "monitor/widgets/slice_painter.h"
#include "monitor/widgets/stop_watch_timer.h"

using namespace std::chrono_literals;
using km::BlockText;
using km::ProductTypes;
using km::QuantityBlock;
using km::QuantityBlockRow;
using km::QuantityBlockType;

namespace {

km::TextStyle style() {
    QFont font;
    font.setPixelSize(16);
    return {font, QColor(0x12, 0x34, 0x56)};
}

// Lets one pass of the event loop run once something is due, so that a timer fires once.
void oneTick() {
    // WaitForMoreEvents blocks until something arrives, so call this only while a timer is
    // running. Another event may end the wait before the tick does, which is why callers loop on
    // the watch's text.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

TEST(StopWatchTimer, CountsUpOneSecondPerTickFromItsStart) {
    // The start lies 65 s back, which is 1 min 5 s. The moment that passes before the watch reads
    // the clock is cut off with the fraction, as long as it stays under a second.
    km::StopWatchTimer watch(km::DateTime::nowUtc().addMicroseconds(-65'000'000), 10min, style());
    EXPECT_EQ(watch.text(), QStringLiteral("01:05 / 10:00"));
    auto* elapsed = watch.findChild<QLabel*>(QStringLiteral("elapsed"));
    auto* target = watch.findChild<QLabel*>(QStringLiteral("target"));
    ASSERT_NE(elapsed, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(elapsed->text(), QStringLiteral("01:05"));
    EXPECT_EQ(target->text(), QStringLiteral(" / 10:00"));
    for (auto* label : {elapsed, target}) {
        EXPECT_EQ(label->font().pixelSize(), 16);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
    }

    // A tick adds one second to the time cut to whole seconds; the clock is not read again.
    watch.setTickInterval(5ms);
    while (watch.text() == QStringLiteral("01:05 / 10:00")) oneTick();
    EXPECT_EQ(watch.text(), QStringLiteral("01:06 / 10:00"));
    // Exactly 66 s, with no remainder: 65 whole seconds plus one tick, although that tick came
    // after a 5 ms interval.
    EXPECT_EQ(watch.duration(), 66s);
}

TEST(StopWatchTimer, WithoutStartOrTargetCountsFromZero) {
    km::StopWatchTimer watch(std::nullopt, std::nullopt, style());
    EXPECT_EQ(watch.text(), QStringLiteral("00:00"));
    EXPECT_EQ(watch.findChild<QLabel*>(QStringLiteral("target")), nullptr);
    watch.setTickInterval(5ms);
    while (watch.text() == QStringLiteral("00:00")) oneTick();
    EXPECT_EQ(watch.text(), QStringLiteral("00:01"));
}

TEST(StopWatchTimer, StartAheadOfTheClockShowsZero) {
    // The elapsed time would be about -90 s here; it is held at zero, in the duration as well as
    // in the text.
    km::StopWatchTimer watch(km::DateTime::nowUtc().addMicroseconds(90'000'000), std::nullopt, style());
    EXPECT_EQ(watch.text(), QStringLiteral("00:00"));
    EXPECT_EQ(watch.duration(), 0s);
}

TEST(StopWatchTimer, TextOfDurations) {
    // Fractions are cut, not rounded (999,999 us is still 00:00), minutes run on past 59 without
    // an hours field (125:07), and negative durations read 00:00.
    const std::pair<std::chrono::microseconds, const char*> cases[] = {
        {0s, "00:00"},       {999'999us, "00:00"}, {59s, "00:59"},          {65s, "01:05"},
        {65'900ms, "01:05"}, {10min, "10:00"},     {125min + 7s, "125:07"}, {-5s, "00:00"},
    };
    for (const auto& [duration, text] : cases)
        EXPECT_EQ(km::StopWatchTimer::getText(duration), QString::fromLatin1(text)) << text;
}

namespace {

// The pie painted on a square image whose centre falls on a pixel's centre.
QImage paintSlices(std::int64_t numerator, std::int64_t denominator) {
    // An odd side puts the centre at 52.5, the middle of pixel 52, so upright and level spokes are
    // sampled along their own line.
    QImage image(105, 105, QImage::Format_ARGB32);
    // QImage starts with undefined contents; clearing it lets a zero alpha mean that nothing was
    // painted there.
    image.fill(Qt::transparent);
    QPainter p(&image);
    km::SlicePainter(numerator, denominator).paint(p, image.size());
    return image;
}

// The pixel at `fraction` of the radius from the centre, at `degrees` clockwise from twelve o'clock.
QColor pixelAt(const QImage& image, double degrees, double fraction = 0.5) {
    // The 4 pixel margin gives 105 / 2 - 4 = 48.5 and has to match the painter's, or a fraction of
    // 1.0 would miss the outline.
    const double radius = image.width() / 2.0 - 4;
    // Angle zero points to three o'clock, so 90 is taken off to start at twelve. Since y grows
    // downwards, larger angles go clockwise.
    const double angle = (degrees - 90) * M_PI / 180;
    const double x = image.width() / 2.0 + fraction * radius * std::cos(angle);
    const double y = image.height() / 2.0 + fraction * radius * std::sin(angle);
    // Cutting to int picks the pixel that holds the point: 90 degrees at half the radius gives
    // (76.75, 52.5), hence pixel (76, 52).
    return image.pixelColor(int(x), int(y));
}

// The tolerance must stay below 31, the gap per channel between white (255) and the spokes (224),
// or an empty slice and a spoke would look alike.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24 && std::abs(a.alpha() - b.alpha()) < 24;
}

const QColor kFill = QColor::fromRgba(km::SlicePainter::kFill);
const QColor kSpoke(0xE0, 0xE0, 0xE0);

}  // namespace

TEST(SlicePainter, FillsFromTheTopClockwiseWithSpokes) {
    struct Case {
        std::int64_t numerator, denominator;
        // Which of the quadrants centred at 45, 135, 225 and 315 degrees are filled.
        bool filled[4];
        // False for a denominator of 1, where the single slice has no neighbour to be divided
        // from.
        bool spokes;
    };
    const Case cases[] = {
        {1, 4, {true, false, false, false}, true},  {2, 4, {true, true, false, false}, true},
        {4, 4, {true, true, true, true}, true},     {5, 4, {true, true, true, true}, true},
        {1, 1, {true, true, true, true}, false},    {3, 1, {true, true, true, true}, false},
        {0, 4, {false, false, false, false}, true}, {-1, 4, {false, false, false, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << " of " << c.denominator);
        const QImage image = paintSlices(c.numerator, c.denominator);
        for (int q = 0; q < 4; ++q) {
            // Samples the middle of the quadrant, as far as possible from the spokes on both
            // sides.
            const QColor colour = pixelAt(image, 45 + 90 * q);
            EXPECT_TRUE(near(colour, c.filled[q] ? kFill : QColor(Qt::white))) << "quadrant " << q;
        }
        // The spokes at twelve, three, six and nine o'clock, half-way out.
        for (int s = 0; s < 4; ++s) {
            const QColor colour = pixelAt(image, 90 * s);
            if (c.spokes)
                EXPECT_TRUE(near(colour, kSpoke)) << "spoke " << s;
            else
                EXPECT_FALSE(near(colour, kSpoke)) << "spoke " << s;
        }
        // The outline is black at 54 % opacity over the disc's edge; outside, nothing is drawn.
        EXPECT_LT(pixelAt(image, 20, 1.0).lightness(), 200);
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    }
}

TEST(SlicePainter, RepaintsOnlyOnChangeAndBoundsItsSpokes) {
    const km::SlicePainter painter(1, 4);
    EXPECT_FALSE(km::SlicePainter(1, 4).shouldRepaint(painter));
    EXPECT_TRUE(km::SlicePainter(2, 4).shouldRepaint(painter));
    EXPECT_TRUE(km::SlicePainter(1, 8).shouldRepaint(painter));
    // A denominator from a bad record paints in bounded time.
    const QImage image = paintSlices(1, std::int64_t(1) << 40);
    // 2^40 is even, so a slice boundary falls at six o'clock.
    EXPECT_TRUE(near(pixelAt(image, 180, 0.5), kSpoke));

    // No slices at all: nothing is drawn.
    for (const std::int64_t denominator : {std::int64_t(0), std::int64_t(-3), INT64_MIN}) {
        // INT64_MIN is included because it has no positive counterpart in 64 bits, so code that
        // negates the denominator would overflow.
        const QImage empty = paintSlices(1, denominator);
        bool drawn = false;
        for (int y = 0; y < empty.height() && !drawn; ++y)
            for (int x = 0; x < empty.width() && !drawn; ++x) drawn = empty.pixelColor(x, y).alpha() != 0;
        EXPECT_FALSE(drawn) << "denominator " << denominator;
    }
}

TEST(ComposedItemAvatar, ColourOfEachIndex) {
    // The colours repeat every 18 indexes: 1 matches 19, and 0 matches 18 and 36. Negative indexes
    // wrap backwards, so -1 matches 17, whereas a plain C++ remainder would stay at -1.
    const std::pair<std::int64_t, std::uint32_t> cases[] = {
        {1, 0xFFF44336}, {2, 0xFF03A9F4},  {3, 0xFFFFEB3B},  {4, 0xFFE91E63},         {5, 0xFF00BCD4},
        {6, 0xFFFFC107}, {16, 0xFF2196F3}, {17, 0xFFCDDC39}, {18, 0xFF263238},        {19, 0xFFF44336},
        {0, 0xFF263238}, {-1, 0xFFCDDC39}, {36, 0xFF263238}, {INT64_MAX, 0xFF9C27B0}, {INT64_MIN, 0xFF673AB7},
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ(km::ComposedItemAvatar::colorFor(index).argb, argb) << index;
}

TEST(ComposedItemAvatar, LabelColourOnDarkAndLight) {
    // An alpha of 0xDD is 221 of 255, about 87 % opacity.
    const km::Color white{0xFFFFFFFF}, black87{0xDD000000};
    const std::pair<std::uint32_t, km::Color> cases[] = {
        {0xFF263238, white},   {0xFFF44336, white},   {0xFF3F51B5, white},   {0xFF000000, white},
        {0xFFFFEB3B, black87}, {0xFFCDDC39, black87}, {0xFFFFFFFF, black87}, {0xFF03A9F4, black87},
    };
    for (const auto& [argb, label] : cases)
        EXPECT_EQ(km::ComposedItemAvatar::labelColorOn(km::Color{argb}), label) << std::hex << argb;
}

TEST(Separator, PutsTheSeparatorBetweenElements) {
    const auto collect = [](const std::vector<std::string>& in) {
        std::vector<std::string> out;
        for (const std::string& s : km::separator(in, std::string("|"))) out.push_back(s);
        return out;
    };
    EXPECT_EQ(collect({"a", "b", "c"}), (std::vector<std::string>{"a", "|", "b", "|", "c"}));
    EXPECT_EQ(collect({"a"}), (std::vector<std::string>{"a"}));
    EXPECT_EQ(collect({}), (std::vector<std::string>{}));
}

TEST(Separator, YieldsTheOneSeparatorObjectItHolds) {
    const std::vector<std::string> words{"a", "b", "c", "d"};
    const auto view = km::separator(words, std::string("|"));
    std::vector<const std::string*> separators;
    for (const std::string& s : view)
        if (s == "|") separators.push_back(&s);
    // Four elements have three gaps. This must be an ASSERT, since the lines below index up to 2.
    ASSERT_EQ(separators.size(), 3u);
    EXPECT_EQ(separators[0], separators[1]);
    EXPECT_EQ(separators[1], separators[2]);
    // Elements are the range's own.
    EXPECT_EQ(&*view.begin(), &words[0]);
}

TEST(Separator, IsLazy) {
    int made = 0;
    const std::vector<int> numbers{1, 2, 3};
    // The transform runs anew whenever an element is read, so the counter shows exactly when the
    // view touches its source.
    auto stars = numbers | std::views::transform([&made](int n) {
                     ++made;
                     return std::string(std::size_t(n), '*');
                 });
    const auto view = km::separator(stars, std::string("-"));
    EXPECT_EQ(made, 0);
    auto it = view.begin();
    EXPECT_EQ(*it, "*");
    EXPECT_EQ(made, 1);
    std::string joined;
    // Goes on from the iterator already read once, so the first element is made a second time; the
    // count is therefore not checked again.
    for (; it != view.end(); ++it) joined += *it;
    EXPECT_EQ(joined, "*-**-***");
    // Three elements and two separators, counted on a second walk over the same view.
    EXPECT_EQ(std::ranges::distance(view), 5);
}
