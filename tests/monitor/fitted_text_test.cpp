#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "monitor/theme.h"
#include "monitor/widgets/fitted_text.h"

using km::FittedText;

namespace {

double advanceIn(const QFont& font, int pixelSize, const QString& text) {
    QFont sized = font;
    sized.setPixelSize(pixelSize);
    return QFontMetricsF(sized).horizontalAdvance(text);
}

}  // namespace

// A text that fits keeps the font and the shape; a longer one is drawn in the largest smaller size
// that fits, down to the least; one too long even then widens the shape by as much as it needs at
// the least size. Every character shows inside the padding.
TEST(FittedText, ATextShowsWholeInTheShapeOrAWiderOne) {
    struct Case {
        const char* text;
        QFont font;
        int width, padding, least;
    };
    const QFont pill = km::Theme::titleMedium();
    const QFont circle = km::Theme::headlineLarge();
    const Case cases[] = {
        {"1 / 2", pill, 72, 6, 14},        {"99 / 100", pill, 72, 6, 14}, {"119 / 120", pill, 72, 6, 14},
        {"9999 / 10000", pill, 72, 6, 14}, {"4", circle, 48, 4, 20},      {"120", circle, 48, 4, 20},
        {"123456", circle, 48, 4, 20},     {"", pill, 72, 6, 14},
    };
    int kept = 0, smaller = 0, wider = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const int room = c.width - 2 * c.padding;
        const FittedText fitted = FittedText::fit(text, c.font, c.width, c.padding, c.least);
        const int size = fitted.font.pixelSize();
        EXPECT_LE(advanceIn(c.font, size, text), fitted.width - 2 * c.padding) << "inside the padding";
        EXPECT_EQ(fitted.font.weight(), c.font.weight());
        EXPECT_EQ(fitted.font.family(), c.font.family());
        if (advanceIn(c.font, c.font.pixelSize(), text) <= room) {
            EXPECT_EQ(fitted.font, c.font);
            EXPECT_EQ(fitted.width, c.width);
            ++kept;
        } else if (advanceIn(c.font, c.least, text) <= room) {
            EXPECT_EQ(fitted.width, c.width);
            EXPECT_LT(size, c.font.pixelSize());
            EXPECT_GT(advanceIn(c.font, size + 1, text), room) << "the largest size that fits";
            ++smaller;
        } else {
            EXPECT_EQ(size, c.least);
            EXPECT_GT(fitted.width, c.width);
            EXPECT_LE(fitted.width - 2 * c.padding - advanceIn(c.font, size, text), 1.0)
                << "no wider than needed";
            ++wider;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(smaller, 0);
    EXPECT_GT(wider, 0);
}
