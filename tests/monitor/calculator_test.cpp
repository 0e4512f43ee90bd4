/*
 * Drives the calculator keypad at three levels. The fixture opens it in a dialog, clicks its keys
 * by label and reads what the dialog's task returns; other tests build the widget alone to compare
 * its keys, display and suffix; the rule tests call its static text functions without any widget.
 * The last tests cover NumberFormatter, which groups digits with points, first as a function and
 * then as the validator of a real field. The tests pass the calculator settings in explicitly, so
 * they do not depend on a terminal or a configuration.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "dialog_fixture.h"
#include "foundation/decimal.h"
#include "monitor/functions_ui.h"
#include "monitor/theme.h"
#include "monitor/widgets/calculator_widget.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/modal_calculator.h"
#include "monitor/widgets/number_formatter.h"
#include "monitor/widgets/target_title.h"

using km::CalculatorSettings;
using km::CalculatorType;
using km::CalculatorWidget;
using km::Decimal;
using km::DialogRoute;
using km::ModalCalculator;
namespace F = km::Functions;

namespace {

// Only the mode is set; the precisions keep the defaults of CalculatorSettings.
CalculatorSettings cents(bool on) {
    CalculatorSettings s;
    s.centsMode = on;
    return s;
}

// The text must be a valid decimal, since the parse result is dereferenced without a check.
Decimal dec(const char* text) {
    return *Decimal::parse(text);
}

// Finds the dialog again by its route name "Calculator" rather than keeping a pointer, so the
// helpers work on whichever keypad is open now.
class Calculator : public DialogFixture {
  protected:
    // Opens the keypad dialog as the italian mode does and gives the keypad on it.
    QCoro::Task<std::any> open(std::int64_t value, CalculatorType type, CalculatorSettings settings,
                               std::optional<QString> suffix = std::nullopt) {
        // The builder captures copies, so it does not depend on the parameters of open(), which
        // are gone once the task has been returned.
        return F::showCustomDialog(
            [=](DialogRoute& route) -> QWidget* {
                return new ModalCalculator(route, value, type, suffix, settings);
            },
            &window, QStringLiteral("Calculator"));
    }
    // Null when no route of that name is open; the pointer is good only while the dialog lives.
    static CalculatorWidget* keypad() {
        auto* route = DialogRoute::top(QStringLiteral("Calculator"));
        return route ? route->findChild<CalculatorWidget*>() : nullptr;
    }
    static QPushButton* key(CalculatorWidget* pad, const QString& label) {
        // The label must match exactly, so "0" does not find "00". A label the type does not offer
        // gives null.
        for (auto* b : pad->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
            if (b->text() == label) return b;
        return nullptr;
    }
    // The key labels, row by row, joined with blanks and rows with "|".
    static QString layoutOf(CalculatorWidget* pad) {
        QStringList rows;
        // The rows and keys must come back in the order they were added to their parents for the
        // joined text to read like the keypad.
        for (auto* row : pad->findChildren<km::CalculatorRow*>()) {
            QStringList labels;
            for (auto* b : row->findChildren<QPushButton*>()) labels << b->text();
            rows << labels.join(QLatin1Char(' '));
        }
        return rows.join(QLatin1Char('|'));
    }
    // The assertion leaves only this helper, not the test that called it; a missing key is
    // reported and the test goes on with its next line.
    static void press(CalculatorWidget* pad, const QString& label) {
        auto* b = key(pad, label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

}  // namespace

// Key presses from an opening value: what the display and the suffix show after each key, and what
// "OK" gives at the end.
TEST_F(Calculator, KeysEditTheValueByType) {
    // A step such as "5=0.05|€" presses 5, then expects 0.05 on the display and € beside it. In
    // cents mode each digit moves the others left: 5, 3, 7, 2 show 0.05, 0.53, 5.37 and 53.72.
    // With a multiplier, 3, X, 2, point, 5 build "3 x 2.5", which gives 7.5, and the suffix stays
    // empty until the amount has a digit.
    struct Case {
        const char* name;
        CalculatorType type;
        bool centsMode;
        // The opening value is only a proposal: the first digit replaces it, as 3 becomes 2 and
        // then 25, not 32.
        std::int64_t value;
        // "key=display|suffix" per key; the first without a key, as opened.
        std::vector<const char*> steps;
        std::any result;  // empty: "OK" gives none and resets the text
    };
    using Q = CalculatorType;
    // clang-format off
    const Case cases[] = {
        {"quantity replaces then extends", Q::quantity, false, 3, {"=3|Pz", "2=2|Pz", "5=25|Pz"}, std::int64_t(25)},
        {"quantity cleared gives 0", Q::quantity, false, 3, {"=3|Pz", "C=0|Pz"}, std::int64_t(0)},
        {"cents mode shifts digits in from the right", Q::price, true, 0,
         {"=0.00|€", "5=0.05|€", "3=0.53|€", "7=5.37|€", "2=53.72|€"}, dec("53.72")},
        {"multiplier typed first", Q::priceWithMultiplier, false, 5,
         {"=5.00|€", "X=5.00|€", "3=3|", "X=3 x |", "X=3 x |", "2=3 x 2|€", ".=3 x 2.|€", ".=3 x 2.|€",
          "5=3 x 2.5|€"}, dec("7.5")},
        {"multiplier without amount gives none", Q::priceWithMultiplier, false, 5, {"=5.00|€", "4=4|", "X=4 x |"}, {}},
        {"trailing point dropped", Q::price, false, 1, {"=1.00|€", "C=0|€", "8=8|€", ".=8.|€"}, dec("8")},
        {"point after clear", Q::weight, false, 2, {"=2.000|Gr", "C=0|Gr", ".=0.|Gr", "2=0.2|Gr", "5=0.25|Gr"},
         dec("0.25")},
        {"percentage stays below 100", Q::percentage, false, 0, {"=0|%", "1=1|%", "0=10|%", "0=10|%", "00=10|%"},
         std::int64_t(10)},
        {"no leading zero", Q::integer, false, 9,
         {"=9|Pz", "C=0|Pz", "0=0|Pz", "7=7|Pz", "C=0|Pz", "00=0|Pz", "0=0|Pz", "7=7|Pz", "00=700|Pz"},
         std::int64_t(700)},
        {"time", Q::time, false, 15, {"=15|Min", "1=1|Min", "2=12|Min"}, std::int64_t(12)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = open(c.value, c.type, cents(c.centsMode));
        auto* pad = keypad();
        ASSERT_NE(pad, nullptr);
        for (const char* step : c.steps) {
            const QString text = QString::fromUtf8(step);
            const qsizetype equals = text.indexOf(QLatin1Char('='));
            // Empty for the opening step, whose text starts with the equals sign.
            const QString key = text.left(equals);
            // Empty parts are kept by split, so "3=3|" still gives two entries, the second being
            // the empty suffix.
            const QStringList shown = text.mid(equals + 1).split(QLatin1Char('|'));
            // Without a key nothing is pressed, and the checks below see the keypad as it was
            // opened.
            if (!key.isEmpty()) press(pad, key);
            EXPECT_EQ(pad->display()->text(), shown[0]) << step;
            EXPECT_EQ(pad->suffixText(), shown[1]) << step;
        }
        press(pad, QStringLiteral("OK"));
        // For "4 x " the OK key leaves the dialog open and puts the display back to 0. The dialog
        // is then dismissed by hand, so that its task ends before the next case opens another
        // under the same name.
        if (!c.result.has_value()) {
            EXPECT_FALSE(settled(task));
            EXPECT_EQ(pad->display()->text(), QStringLiteral("0"));
            DialogRoute::top()->dismiss();
            ASSERT_TRUE(settled(task));
            EXPECT_FALSE(QCoro::waitFor(task).has_value());
            continue;
        }
        ASSERT_TRUE(settled(task));
        const std::any result = QCoro::waitFor(task);
        // The pointer form of any_cast gives null for another type, which picks the branch: whole
        // numbers for counts, percentages and minutes, a Decimal for prices and weights.
        if (const auto* whole = std::any_cast<std::int64_t>(&c.result)) {
            // Must stop the test on a mismatch, because the value form of any_cast on the next
            // line would throw.
            ASSERT_EQ(result.type(), typeid(std::int64_t));
            EXPECT_EQ(std::any_cast<std::int64_t>(result), *whole);
        } else {
            ASSERT_EQ(result.type(), typeid(Decimal));
            EXPECT_EQ(std::any_cast<Decimal>(result), std::any_cast<Decimal>(c.result))
                << std::any_cast<Decimal>(result).toString();
        }
    }
}

// The keys depend on type and mode. Cents mode takes the point away from price and, with it, X
// from the multiplier type, while weight keeps its point in both modes. The embedded types have no
// OK key, and password, pin and address lack "00".
TEST_F(Calculator, KeysOfEachType) {
    struct Case {
        CalculatorType type;
        bool centsMode;
        const char* keys;
    };
    // These three rows are common to the types, so the table lists only the bottom two.
    const char* digits = "7 8 9|4 5 6|1 2 3|";
    const Case cases[] = {
        {CalculatorType::price, false, "0 00 .|C OK"},
        {CalculatorType::price, true, "0 00|C OK"},
        {CalculatorType::priceWithMultiplier, false, "0 00 .|C X OK"},
        {CalculatorType::priceWithMultiplier, true, "0 00|C OK"},
        {CalculatorType::embeddedPriceWithMultiplier, false, "0 00 .|C X"},
        {CalculatorType::embeddedPriceWithMultiplier, true, "0 00 .|C"},
        {CalculatorType::weight, false, "0 00 .|C OK"},
        {CalculatorType::weight, true, "0 00 .|C OK"},
        {CalculatorType::quantity, true, "0 00|C OK"},
        {CalculatorType::integer, false, "0 00|C OK"},
        {CalculatorType::percentage, false, "0 00|C OK"},
        {CalculatorType::time, false, "0 00|C OK"},
        {CalculatorType::password, false, "0|C OK"},
        {CalculatorType::pin, false, "0|C OK"},
        {CalculatorType::address, false, "0 .|C OK"},
    };
    for (const auto& c : cases) {
        // Built without a dialog, since the layout is fixed by the type and the settings alone.
        CalculatorWidget pad(nullptr, 1, c.type, std::nullopt, Qt::gray, cents(c.centsMode));
        EXPECT_EQ(layoutOf(&pad), QString::fromLatin1(digits) + QString::fromLatin1(c.keys))
            << int(c.type) << " cents " << c.centsMode;
    }
}

// Opening values are whole numbers, shown with the decimals of the type: 2 as a weight is "2.000",
// -4 as a price is "-4.00", and 3 as a quantity stays "3".
TEST_F(Calculator, DisplayAndSuffix) {
    struct Case {
        CalculatorType type;
        std::int64_t value;
        // No value and an empty one differ: time shows its own "Min" for the first and nothing for
        // the second. Percentage, price and password disregard the suffix given, so "Pz" never
        // shows there.
        std::optional<QString> suffix;
        QString display, shownSuffix;
    };
    const Case cases[] = {
        {CalculatorType::weight, 2, std::nullopt, "2.000", "Gr"},
        {CalculatorType::weight, 2, "Kg", "2.000", "Kg"},
        {CalculatorType::quantity, 3, "Porz", "3", "Porz"},
        {CalculatorType::time, 7, std::nullopt, "7", "Min"},
        {CalculatorType::time, 7, "", "7", ""},
        {CalculatorType::percentage, 50, "Pz", "50", "%"},
        {CalculatorType::price, -4, "Pz", "-4.00", "€"},
        {CalculatorType::embeddedPriceWithMultiplier, 5, std::nullopt, "5.00", "€"},
        {CalculatorType::password, 1234, "Pz", "1234", ""},
    };
    for (const auto& c : cases) {
        CalculatorWidget pad(nullptr, c.value, c.type, c.suffix, Qt::gray, cents(false));
        EXPECT_EQ(pad.display()->text(), c.display) << int(c.type);
        EXPECT_EQ(pad.suffixText(), c.shownSuffix) << int(c.type);
    }
    // The display: read-only, right-aligned, never focused; black in the display font.
    CalculatorWidget quantity(nullptr, 3, CalculatorType::quantity, std::nullopt, Qt::gray, cents(false));
    QLineEdit* display = quantity.display();
    EXPECT_TRUE(display->isReadOnly());
    EXPECT_FALSE(display->hasFrame());
    EXPECT_EQ(display->focusPolicy(), Qt::NoFocus);
    // Alignment is a set of flags that may also hold a vertical part, so only the right-hand flag
    // is tested.
    EXPECT_TRUE(display->alignment() & Qt::AlignRight);
    EXPECT_EQ(display->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(display->font().pixelSize(), 28);
    EXPECT_EQ(display->font().family(), km::Theme::displayFont(28).family());
    // The password is obscured and large.
    CalculatorWidget password(nullptr, 0, CalculatorType::password, std::nullopt, Qt::gray, cents(false));
    EXPECT_EQ(password.display()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password.display()->font().pixelSize(), 64);
    EXPECT_EQ(password.display()->font().weight(), QFont::Black);
}

// A percentage of 0 is refused with an alert above the keypad. The dialog stays open throughout,
// and its task ends only when a later OK finds an accepted value.
TEST_F(Calculator, PercentageBelowOneAlertsAndResets) {
    auto task = open(0, CalculatorType::percentage, cents(false));
    auto* pad = keypad();
    ASSERT_NE(pad, nullptr);
    press(pad, QStringLiteral("OK"));
    // Lets the alert that OK has started come up before the topmost route is read.
    QCoreApplication::processEvents();
    auto* alert = DialogRoute::top();
    ASSERT_NE(alert, nullptr);
    // Without this the test could take the keypad's own dialog for the alert and look for the
    // message in it.
    ASSERT_NE(alert, DialogRoute::top(QStringLiteral("Calculator")));
    EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("Il valore inserito non può essere minore di 1"));
    // The text is reset only once the alert has closed.
    press(pad, QStringLiteral("4"));
    // The click is sent straight to the key, so it arrives although the alert is on top. It leaves
    // a 4 on the display, which makes the later reset to 0 visible.
    EXPECT_EQ(pad->display()->text(), QStringLiteral("4")) << "the keypad lies under the alert";
    QTest::mouseClick(alert->findChild<km::CustomTextButton*>(), Qt::LeftButton);
    // Several rounds, because closing the alert and then resuming the keypad's handler may each
    // need a turn of the event loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // With the alert gone, the topmost route of any name is the keypad's again.
    EXPECT_EQ(DialogRoute::top(), DialogRoute::top(QStringLiteral("Calculator")));
    EXPECT_EQ(pad->display()->text(), QStringLiteral("0"));
    // Closing the alert must not close the keypad with it; the same task still yields the 3
    // entered next.
    EXPECT_FALSE(task.isReady());
    press(pad, QStringLiteral("3"));
    press(pad, QStringLiteral("OK"));
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(std::any_cast<std::int64_t>(QCoro::waitFor(task)), 3);
}

// Deletes the keypad while its OK handler is still waiting for the alert, the order in which a
// handler could resume on a widget that is gone.
TEST_F(Calculator, KeypadClosedDuringTheAlertStaysClosed) {
    auto task = open(0, CalculatorType::percentage, cents(false));
    press(keypad(), QStringLiteral("OK"));
    QCoreApplication::processEvents();
    // A QPointer turns null when its object is deleted, so the last check can tell that the alert
    // has gone too.
    QPointer<DialogRoute> alert = DialogRoute::top();
    ASSERT_NE(alert, DialogRoute::top(QStringLiteral("Calculator")));
    // The alert lies on the keypad's dialog and goes with it; the keypad's task ends quietly.
    delete DialogRoute::top(QStringLiteral("Calculator"));
    ASSERT_TRUE(settled(task));
    EXPECT_FALSE(QCoro::waitFor(task).has_value());
    // Gives anything still queued a chance to run after the deletion, so a late effect would show
    // up within this test.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(alert.isNull());
}

// Typed digits are collected and can be read with calculatorValue(), but OK neither closes the
// dialog nor resets them; 42 is still there afterwards.
TEST_F(Calculator, PasswordOkDoesNothingAndDismissGivesNone) {
    auto task = open(0, CalculatorType::password, cents(false));
    auto* pad = keypad();
    press(pad, QStringLiteral("4"));
    press(pad, QStringLiteral("2"));
    press(pad, QStringLiteral("OK"));
    EXPECT_FALSE(settled(task));
    EXPECT_EQ(pad->calculatorValue(), QStringLiteral("42"));
    // A touch outside the keypad closes it without a value.
    clickOutside(DialogRoute::top());
    ASSERT_TRUE(settled(task));
    EXPECT_FALSE(QCoro::waitFor(task).has_value());
}

TEST_F(Calculator, ModalIsAFifthOfTheScreenWideOnGrey) {
    // Asking for a whole number makes the task yield an optional std::int64_t, not the std::any
    // that the fixture's open() returns.
    auto task = F::showCustomDialog<std::int64_t>(
        [](DialogRoute& route) -> QWidget* {
            return new ModalCalculator(route, 3, CalculatorType::quantity, std::nullopt, cents(false));
        },
        &window, QStringLiteral("Calculator"));
    auto* route = DialogRoute::top(QStringLiteral("Calculator"));
    ASSERT_NE(route, nullptr);
    auto* modal = route->findChild<ModalCalculator*>();
    ASSERT_NE(modal, nullptr);
    // Integer division, as pixels are whole: a screen 1366 wide gives 273.
    EXPECT_EQ(modal->width(), route->screen()->geometry().width() / 5);
    EXPECT_EQ(modal->calculator()->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
    // A widget without a mask reports an empty region, so this shows that the keypad's outline is
    // clipped.
    EXPECT_FALSE(modal->mask().isEmpty());
    press(modal->calculator(), QStringLiteral("OK"));
    ASSERT_TRUE(settled(task));
    // OK without any digit pressed returns the opening value.
    EXPECT_EQ(QCoro::waitFor(task), std::optional<std::int64_t>(3));
}

TEST_F(Calculator, AKeypadNamesWhatItActsOnAboveItsDisplay) {
    const QStringList target{"TAVOLO 8", "ORDINE 108", "Risotto ai funghi porcini"};
    // Capturing by reference is sound here, as target lives until the end of the test, longer than
    // the dialog.
    auto task = F::showCustomDialog<std::int64_t>(
        [&](DialogRoute& route) -> QWidget* {
            auto* keypad =
                new ModalCalculator(route, 3, CalculatorType::quantity, std::nullopt, cents(false));
            // Set before the route shows the widget, so the title is part of the first layout.
            keypad->setTarget(target);
            return keypad;
        },
        &window, QStringLiteral("Calculator"));
    auto* route = DialogRoute::top(QStringLiteral("Calculator"));
    ASSERT_NE(route, nullptr);
    auto* modal = route->findChild<ModalCalculator*>();
    ASSERT_NE(modal, nullptr);
    // Forces the layout now; the widths and positions compared below would otherwise depend on
    // when Qt gets to it.
    route->adjustSize();
    // The title must not widen the keypad: a long dish name has to fit the same fifth of the
    // screen.
    EXPECT_EQ(modal->width(), route->screen()->geometry().width() / 5);
    ASSERT_NE(modal->target(), nullptr);
    EXPECT_EQ(modal->target()->text(), QStringLiteral("TAVOLO 8 · ORDINE 108 · Risotto ai funghi porcini"));
    EXPECT_LE(modal->target()->width(), modal->width());
    // Above the display, on the keypad's grey.
    auto* display = modal->findChild<QLineEdit*>();
    ASSERT_NE(display, nullptr);
    // The display may sit deeper in the widget tree, so its top edge is mapped into the modal's
    // coordinates before the two are compared.
    EXPECT_LT(modal->target()->geometry().bottom(), display->mapTo(modal, QPoint(0, 0)).y());
    EXPECT_EQ(modal->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    // A picture for the eye only; the result of save is not checked, so a folder that cannot be
    // written does not fail the test.
    route->grab().save(QStringLiteral("/tmp/shots/keypad-title.png"));
    press(modal->calculator(), QStringLiteral("OK"));
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(QCoro::waitFor(task), std::optional<std::int64_t>(3));
}

// Places the decimal point by counting digits from the right: "1234" becomes "12.34", and "12.345"
// loses its point and becomes "123.45". Text already within the precision, such as "0.05" or
// "12.3", stays, and so does "99", which has no digit to spare for the left side. After "3 x "
// only the amount is changed. Weight counts by the entity decimals, so "51234" becomes "5.1234".
TEST(CalculatorRules, CentsModeValue) {
    struct Case {
        const char* text;
        CalculatorType type;
        bool centsMode;
        const char* value;
    };
    const Case cases[] = {
        {"1234", CalculatorType::price, true, "12.34"},
        {"0.05", CalculatorType::price, true, "0.05"},
        {"12.3", CalculatorType::price, true, "12.3"},
        {"12345.", CalculatorType::price, true, "123.45"},
        {"12.345", CalculatorType::price, true, "123.45"},
        {"99", CalculatorType::price, true, "99"},
        {"0100", CalculatorType::price, true, "01.00"},
        {"3 x 1234", CalculatorType::priceWithMultiplier, true, "3 x 12.34"},
        {"3 x ", CalculatorType::priceWithMultiplier, true, "3 x "},
        {"1234", CalculatorType::price, false, "1234"},
        {"51234", CalculatorType::weight, true, "5.1234"},
        {"2.000", CalculatorType::weight, true, "2.000"},
        {"", CalculatorType::price, true, ""},
    };
    // Starts from the default precisions and is shared by the cases, which change only the mode.
    CalculatorSettings settings;
    for (const auto& c : cases) {
        settings.centsMode = c.centsMode;
        EXPECT_EQ(CalculatorWidget::getCalculatorValue(QString::fromLatin1(c.text), c.type, settings),
                  QString::fromLatin1(c.value))
            << c.text;
    }
    // The precisions come from the settings; a negative one counts as none.
    settings.centsMode = true;
    // With three decimals, "12345" gets its point after the second digit.
    settings.currencyDecimalPrecision = 3;
    EXPECT_EQ(CalculatorWidget::getCalculatorValue("12345", CalculatorType::price, settings), "12.345");
    // Counted as zero decimals, so the point lands behind the last digit and "12" becomes "12.".
    settings.currencyDecimalPrecision = -2;
    EXPECT_EQ(CalculatorWidget::getCalculatorValue("12", CalculatorType::price, settings), "12.");
}

// An amount may lack digits on one side of its point, as "2." or ".5", but not on both: "3 x ."
// gives nothing. A whole number must fit 64 signed bits; 9223372036854775807 is read, and one more
// gives no result instead of wrapping round. Password text yields none even when it is all digits.
TEST(CalculatorRules, ResultOfText) {
    struct Case {
        const char* text;
        CalculatorType type;
        std::optional<const char*> result;  // a decimal text, or the whole number in decimal
    };
    const Case cases[] = {
        {"3 x 2.", CalculatorType::priceWithMultiplier, "6"},
        {"3 x .5", CalculatorType::priceWithMultiplier, "1.5"},
        {"3 x ", CalculatorType::priceWithMultiplier, std::nullopt},
        {"3 x .", CalculatorType::priceWithMultiplier, std::nullopt},
        {"2.", CalculatorType::price, "2"},
        {"0.00", CalculatorType::embeddedPriceWithMultiplier, "0"},
        {"", CalculatorType::quantity, std::nullopt},
        {"9223372036854775807", CalculatorType::integer, "9223372036854775807"},
        {"9223372036854775808", CalculatorType::integer, std::nullopt},
        {"42", CalculatorType::password, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::any r = CalculatorWidget::readResult(QString::fromLatin1(c.text), c.type);
        if (!c.result) {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else if (const auto* whole = std::any_cast<std::int64_t>(&r)) {
            EXPECT_EQ(std::to_string(*whole), *c.result) << c.text;
        } else {
            // Reached for anything that is not a whole number, an empty result included, so the
            // type is settled before the cast that would throw.
            ASSERT_EQ(r.type(), typeid(Decimal)) << c.text;
            EXPECT_EQ(std::any_cast<Decimal>(r), dec(*c.result)) << c.text;
        }
    }
}

// Existing points are dropped and the digits grouped anew, so "1.2345" becomes "12.345". The two
// numbers follow the text: "1234" at 4 becomes "1.234" at 5. Blanks and leading zeros go, turning
// " 007 " into "7". A minus sign is accepted before a digit but not alone or at the end.
TEST(NumberFormatter, FormatEditUpdate) {
    using km::EditValue;
    // What a refused edit falls back to, whole, with its text and both numbers.
    const EditValue old{QStringLiteral("12"), 2, 2};
    struct Case {
        EditValue edit;
        EditValue kept;
    };
    const Case cases[] = {
        {{"12", 2, 2}, {"12", 2, 2}},
        {{"123", 3, 3}, {"123", 3, 3}},
        {{"1234", 4, 4}, {"1.234", 5, 5}},
        {{"1.2345", 6, 6}, {"12.345", 6, 6}},
        {{" 007 ", 4, 4}, {"7", 1, 1}},
        {{"12-", 3, 3}, old},
        {{"-", 1, 1}, old},
        {{"1a", 2, 2}, old},
        {{"", 0, 0}, {"", 0, 0}},
        {{"x12", 0, 0}, {"x12", 0, 0}},
        {{"-5", 2, 2}, {"-5", 2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::NumberFormatter::formatEditUpdate(old, c.edit), c.kept) << c.edit.text.toStdString();
}

TEST(NumberFormatter, GuardsAFieldAgainstTyping) {
    QLineEdit field;
    // The field does not take over a validator it is given; making the field its parent is what
    // frees it.
    field.setValidator(new km::NumberFormatter(&field));
    field.show();
    QTest::keyClicks(&field, QStringLiteral("12"));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    // A minus after the digits is refused as a keystroke, so the text stays as it was and typing
    // can go on.
    QTest::keyClick(&field, Qt::Key_Minus);
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    QTest::keyClicks(&field, QStringLiteral("345"));
    EXPECT_EQ(field.text(), QStringLiteral("12.345"));
    // The cursor has moved past the inserted point to the end, 6 and not 5; otherwise the next
    // digit would land before the last one.
    EXPECT_EQ(field.cursorPosition(), 6);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.text(), QStringLiteral("12.345"));
}
