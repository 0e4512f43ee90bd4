// The keypad of a text field, for a touch screen without a keyboard: a touch on the field opens it
// and its value goes into the field; the keyboard still types.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTest>

#include "dialog_fixture.h"
#include "monitor/functions_ui.h"
#include "monitor/monitor_fixtures.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/widgets/calculator_widget.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/keypad_field.h"
#include "monitor/widgets/number_formatter.h"

using km::CalculatorWidget;
using km::DialogRoute;
using km::KeypadField;
using km::KeypadKind;

namespace {

class Keypad : public DialogFixture {
  protected:
    // A touch where the widget's middle is, through the window.
    void touch(QWidget* widget) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(&window, widget->rect().center()));
    }
    static CalculatorWidget* keypad() {
        auto* route = DialogRoute::top(QStringLiteral("Calculator"));
        return route ? route->findChild<CalculatorWidget*>() : nullptr;
    }
    void press(const QString& label) {
        for (auto* key : keypad()->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
            if (key->text() == label) return touch(key);
        ADD_FAILURE() << "no key " << label.toStdString();
    }
    // A field as its screen makes it: the PIN of four digits, the work area under its formatter,
    // the address as it comes.
    QLineEdit* field(KeypadKind kind, const QString& text) {
        auto* f = new QLineEdit(text, &window);
        if (kind == KeypadKind::pin) {
            f->setMaxLength(4);
            f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
            f->setEchoMode(QLineEdit::Password);
        } else if (kind == KeypadKind::workArea) {
            f->setValidator(new km::NumberFormatter(f));
        }
        f->setGeometry(20, 20, 200, 40);
        f->show();
        new KeypadField(f, kind);
        return f;
    }
};

// The keys typed on each field's keypad, what its display shows after each, and what the field
// holds once "OK" closes it (none: "OK" gives nothing and the keypad stays).
TEST_F(Keypad, EachFieldTypesItsKindOfValue) {
    struct Case {
        const char* name;
        KeypadKind kind;
        const char* start;
        std::vector<const char*> steps;  // "key=display"; the first without a key, as opened
        std::optional<const char*> field;
    };
    using K = KeypadKind;
    // clang-format off
    const Case cases[] = {
        {"four hidden digits, leading zero kept", K::pin, "", {"=", "0=0", "4=04", "2=042", "7=0427", "9=0427"}, "0427"},
        {"a pin starts afresh", K::pin, "12", {"=12", "5=5", "C=", "3=3"}, "3"},
        {"an empty pin gives nothing", K::pin, "", {"=", "1=1", "C="}, std::nullopt},
        {"the work area up to 215", K::workArea, "1", {"=1", "2=2", "1=21", "6=21", "5=215", "0=215"}, "215"},
        {"the work area 0", K::workArea, "7", {"=7", "C=0"}, "0"},
        {"the work area above 215 refused", K::workArea, "5", {"=5", "3=3", "00=3", "0=30"}, "30"},
        {"an address of digits and dots", K::serverAddress, "",
         {"=", ".=", "1=1", "9=19", "2=192", ".=192.", ".=192.", "1=192.1", "6=192.16", "8=192.168",
          "8=192.168", ".=192.168.", "0=192.168.0", ".=192.168.0.", "0=192.168.0.0", "7=192.168.0.07",
          ".=192.168.0.07"}, "192.168.0.07"},
        {"an address starts afresh", K::serverAddress, "10.0.0.5", {"=10.0.0.5", "7=7"}, "7"},
        {"a trailing dot dropped", K::serverAddress, "", {"=", "1=1", "0=10", ".=10."}, "10"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* f = field(c.kind, QString::fromLatin1(c.start));
        touch(f);
        CalculatorWidget* pad = keypad();
        ASSERT_NE(pad, nullptr) << "a touch on the field opens its keypad";
        EXPECT_EQ(pad->display()->echoMode(), c.kind == K::pin ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(pad->suffixText(), QString());
        for (const char* step : c.steps) {
            const QString text = QString::fromUtf8(step);
            const qsizetype equals = text.indexOf(QLatin1Char('='));
            if (equals > 0) press(text.left(equals));
            EXPECT_EQ(pad->calculatorValue(), text.mid(equals + 1)) << step;
        }
        press(QStringLiteral("OK"));
        QCoreApplication::processEvents();
        if (!c.field) {
            EXPECT_EQ(keypad(), pad) << "the keypad stays open";
            DialogRoute::top()->dismiss();
            QCoreApplication::processEvents();
            EXPECT_EQ(f->text(), QString::fromLatin1(c.start));
        } else {
            EXPECT_EQ(DialogRoute::top(), nullptr);
            EXPECT_EQ(f->text(), QString::fromLatin1(*c.field));
            EXPECT_EQ(window.focusWidget(), f) << "the keyboard goes on in the field";
        }
        delete f;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Keypad, TheKeyboardStillTypesAndADragOpensNothing) {
    QLineEdit* f = field(KeypadKind::serverAddress, QString());
    f->setFocus();
    QTest::keyClicks(f, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(f->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(DialogRoute::top(), nullptr);
    // A finger that selects the text moves farther than a touch.
    QWindow* w = window.windowHandle();
    const QPoint from = f->mapTo(&window, QPoint(10, 20));
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + QPoint(60, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(60, 0));
    EXPECT_EQ(DialogRoute::top(), nullptr);
}

// The value a keypad hands back, by type.
TEST(KeypadResult, TextTypesGiveTheirText) {
    const std::any pin = CalculatorWidget::readResult(QStringLiteral("0042"), km::CalculatorType::pin);
    ASSERT_EQ(pin.type(), typeid(QString));
    EXPECT_EQ(std::any_cast<QString>(pin), QStringLiteral("0042"));
    const std::any address =
        CalculatorWidget::readResult(QStringLiteral("10.1."), km::CalculatorType::address);
    EXPECT_EQ(std::any_cast<QString>(address), QStringLiteral("10.1"));
    EXPECT_FALSE(CalculatorWidget::readResult(QString(), km::CalculatorType::pin).has_value());
    EXPECT_FALSE(CalculatorWidget::readResult(QStringLiteral("."), km::CalculatorType::address).has_value());
}

// The server address prompt of the set-up takes the address on its keypad.
TEST_F(Keypad, TheAddressPromptTakesTheKeypadsAddress) {
    auto task = km::Functions::askDescription(&window, QStringLiteral("Indirizzo Server"), false,
                                              std::nullopt, KeypadKind::serverAddress);
    auto* prompt = DialogRoute::top();
    ASSERT_NE(prompt, nullptr);
    touch(prompt->findChild<QLineEdit*>(QStringLiteral("descriptionField")));
    ASSERT_NE(keypad(), nullptr);
    for (const char* key : {"1", "0", ".", "0", ".", "0", ".", "5", "OK"}) press(QString::fromLatin1(key));
    QCoreApplication::processEvents();
    ASSERT_EQ(DialogRoute::top(), prompt);
    touch(prompt->findChild<km::CustomTextButton*>());
    ASSERT_TRUE(settled(task));
    EXPECT_EQ(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("10.0.0.5")));
}

class SetUpKeypad : public km::test::TerminalTest {};

// The work area of the set-up screen, typed on its keypad, is the area of the set-up.
TEST_F(SetUpKeypad, TheWorkAreaTypedOnTheKeypad) {
    km::ServerLoginScreen screen(QStringLiteral("1"));
    screen.resize(800, 700);
    screen.show();
    QCoreApplication::processEvents();
    auto* area = screen.findChild<QLineEdit*>(QStringLiteral("areaField"));
    ASSERT_NE(area, nullptr);
    const auto touch = [&](QWidget* w) {
        QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, w->mapTo(&screen, w->rect().center()));
    };
    touch(area);
    auto* route = DialogRoute::top(QStringLiteral("Calculator"));
    ASSERT_NE(route, nullptr);
    for (const char* label : {"2", "1", "6", "OK"})
        for (auto* key : route->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
            if (key->text() == QLatin1String(label)) touch(key);
    QCoreApplication::processEvents();
    EXPECT_EQ(DialogRoute::top(), nullptr);
    EXPECT_EQ(area->text(), QStringLiteral("21"));
    EXPECT_EQ(screen.area(), QStringLiteral("21"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
