/*
 * Builds a touch keypad that edits a value as text and hands the typed result to the dialog route
 * that shows it. The constructor writes the opening value and lays out the keys that suit the
 * type; their actions lead to the handlers for digits, dot, multiplier, clear and OK. The handlers
 * share the text and the flag that says whether the next key replaces it, and an accepted edit
 * ends in a redraw, which may also move the decimal point. On OK the text is parsed, and a result
 * closes the route while an unreadable text resets the edit.
 */
#include "calculator_widget.h"

#include <charconv>
#include <exception>
#include <limits>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/decimal.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/dialog_route.h"
#include "monitor/functions_ui.h"
#include "monitor/theme.h"
#include "row_column_separator.h"

namespace km {

namespace {

// The spaces belong to the separator: splitting and parsing look for all three characters, so the
// multiplier key has to insert exactly this string.
const QString kMultiply = QStringLiteral(" x ");

bool isMoneyType(CalculatorType t) {
    return t == CalculatorType::price || t == CalculatorType::priceWithMultiplier;
}
// The embedded type counts as a price but not as money, so in cents mode it keeps its dot key and
// its digits are simply appended.
bool isPriceType(CalculatorType t) {
    return isMoneyType(t) || t == CalculatorType::embeddedPriceWithMultiplier;
}
bool isDecimalType(CalculatorType t) {
    return isPriceType(t) || t == CalculatorType::weight;
}
bool isMultiplierType(CalculatorType t) {
    return t == CalculatorType::priceWithMultiplier || t == CalculatorType::embeddedPriceWithMultiplier;
}
bool isTextType(CalculatorType t) {
    return t == CalculatorType::pin || t == CalculatorType::address;
}
bool isObscured(CalculatorType t) {
    return t == CalculatorType::password || t == CalculatorType::pin;
}
// The password type is in none of the whole, decimal and text groups. Its digits take the plain
// append path, and readResult gives nothing for it.
bool isWholeType(CalculatorType t) {
    return t == CalculatorType::quantity || t == CalculatorType::integer || t == CalculatorType::percentage ||
           t == CalculatorType::time;
}

// A whole number written in decimal digits with an optional "-"; none for anything else or a
// number out of range.
std::optional<std::int64_t> readWhole(const QString& text) {
    // The parse has to reach the end of the text: "12a" stops early and gives none, as does a
    // number too large for 64 bits.
    const QByteArray bytes = text.toLatin1();
    std::int64_t value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<Decimal> readDecimal(const QString& text) {
    return Decimal::parse(text.toStdString());
}

// The text split at " x ", keeping empty parts ("3 x " gives "3" and "").
QStringList multiplierParts(const QString& text) {
    return text.split(kMultiply);
}

QString keyStyle(const QColor& background) {
    // darker(115) divides the brightness by 1.15, so a pressed key shows on white as well as on a
    // coloured row.
    return QStringLiteral(
               "QPushButton { background: %1; color: black; border: none; padding: 8px; }"
               "QPushButton:pressed { background: %2; }")
        .arg(background.name(), background.darker(115).name());
}

}  // namespace

// Reads the current terminal, so one has to exist by then. The keypad stores the returned copy,
// and a later change of the configuration does not reach a keypad already open.
CalculatorSettings CalculatorSettings::current() {
    const Configuration& configuration = Configuration::instance();
    CalculatorSettings settings;
    settings.centsMode = Terminal::me()->checkBoolFlag("money_calc_in_cents");
    settings.currencyDecimalPrecision = configuration.currencyDecimalPrecision;
    settings.entityDecimals = configuration.entityDecimals;
    return settings;
}

CalculatorRow::CalculatorRow(std::vector<Key> keys, const QColor& background, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QWidget*> buttons;
    for (auto& key : keys) {
        auto* button = new QPushButton(key.label, this);
        button->setObjectName(QStringLiteral("calculatorKey"));
        button->setFont(Theme::headlineMedium());
        button->setStyleSheet(keyStyle(background));
        // Keys leave the focus where it is, and without auto-default the Enter key in a dialog
        // does not press one of them.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        // Equal shares of the width, whatever the labels' own widths.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The row is the connection's context, so the action is dropped with the row. The keys
        // were taken by value, which makes moving the action out harmless to the caller.
        connect(button, &QPushButton::clicked, this, std::move(key.action));
        buttons.push_back(button);
    }
    // A null item stands for the gap between two buttons and becomes one pixel of spacing instead
    // of a widget.
    for (QWidget* item : separator(buttons, static_cast<QWidget*>(nullptr))) {
        if (item)
            layout->addWidget(item, 1);
        else
            layout->addSpacing(1);
    }
}

CalculatorWidget::CalculatorWidget(DialogRoute* route, std::int64_t value, CalculatorType type,
                                   std::optional<QString> suffix, const QColor& background,
                                   CalculatorSettings settings, QWidget* parent)
    : QWidget(parent), _route(route), _type(type), _suffix(std::move(suffix)), _settings(settings) {
    // The opening text carries the decimals of its type: 5 reads "5.00" as a price, "5.000" as a
    // weight and "5" as a quantity.
    if (isPriceType(type))
        _calculatorValue = QStringLiteral("%1.00").arg(value);
    else if (isTextType(type))
        _calculatorValue = QString();  // a text starts empty, or from setText
    else if (type == CalculatorType::weight)
        _calculatorValue = QStringLiteral("%1.000").arg(value);
    else
        _calculatorValue = QString::number(value);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("calculatorDisplay"));
    strip->setStyleSheet(QStringLiteral("#calculatorDisplay { background: white; }"));
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(16, 0, 16, 0);
    stripLayout->setSpacing(0);
    _display = new QLineEdit(strip);
    _display->setReadOnly(true);
    _display->setFrame(false);
    _display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Never takes the focus, so no on-screen keyboard opens for it.
    _display->setFocusPolicy(Qt::NoFocus);
    _display->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The field's own inner padding above and below the text.
    _display->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; color: black; border: none; padding: 8px 0; }"));
    if (isObscured(type)) {
        _display->setEchoMode(QLineEdit::Password);
        _display->setFont(Theme::displayFont(64, QFont::Black));
    } else {
        _display->setFont(Theme::displayFont(Theme::headlineMedium().pixelSize()));
    }
    _suffixLabel = new QLabel(strip);
    _suffixLabel->setTextFormat(Qt::PlainText);
    _suffixLabel->setFont(Theme::headlineMedium());
    _suffixLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: black; }"));
    stripLayout->addWidget(_display, 1);
    stripLayout->addWidget(_suffixLabel);

    std::vector<QWidget*> rows{strip};
    const auto keyRows = _keyRows();
    // The last row holds the actions and gets the blue background, so _keyRows has to keep them at
    // the end.
    for (std::size_t i = 0; i < keyRows.size(); ++i) {
        const bool last = i + 1 == keyRows.size();
        rows.push_back(new CalculatorRow(keyRows[i], last ? Theme::blue500() : QColor(Qt::white), this));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Holds the keypad at no less than the layout's minimum size, so a small dialog cannot squeeze
    // the rows together.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    for (QWidget* item : separator(rows, static_cast<QWidget*>(nullptr))) {
        if (item)
            layout->addWidget(item);
        else
            layout->addSpacing(1);
    }
    // Has to come after the display and the suffix label exist, as it writes to both.
    _redraw();
}

// Depends on the type and settings already being set. A price with multiplier outside cents mode
// ends in the rows "0 00 ." and "C X OK"; in cents mode these become "0 00" and "C OK".
std::vector<std::vector<CalculatorRow::Key>> CalculatorWidget::_keyRows() {
    const auto digit = [this](const QString& key) {
        // The key's text is captured by value because the action runs long after this function has
        // returned.
        return CalculatorRow::Key{key, [this, key] { _setValue(key); }};
    };
    std::vector<std::vector<CalculatorRow::Key>> rows;
    for (const char* row : {"789", "456", "123"}) {
        std::vector<CalculatorRow::Key> keys;
        for (const char* c = row; *c; ++c) keys.push_back(digit(QString(QLatin1Char(*c))));
        rows.push_back(std::move(keys));
    }
    std::vector<CalculatorRow::Key> zeros{digit(QStringLiteral("0"))};
    // "00" reaches _setValue as a single key of two characters. Text types and passwords go
    // without it, since there each digit counts on its own.
    if (_type != CalculatorType::password && !isTextType(_type)) zeros.push_back(digit(QStringLiteral("00")));
    // Money in cents mode needs no dot key, as the point is placed from the number of digits.
    if ((isDecimalType(_type) && !_moneyCents()) || _type == CalculatorType::address)
        zeros.push_back({QStringLiteral("."), [this] { _pressDot(); }});
    rows.push_back(std::move(zeros));
    std::vector<CalculatorRow::Key> actions{{QStringLiteral("C"), [this] { _clear(); }}};
    if (isMultiplierType(_type) && !_settings.centsMode)
        actions.push_back({QStringLiteral("X"), [this] { _pressMultiplier(); }});
    // Without an OK key the embedded type never reaches _confirm; its text is available through
    // calculatorValue().
    if (_type != CalculatorType::embeddedPriceWithMultiplier)
        actions.push_back({QStringLiteral("OK"), [this] { _pressOk(); }});
    rows.push_back(std::move(actions));
    return rows;
}

bool CalculatorWidget::_moneyCents() const {
    return isMoneyType(_type) && _settings.centsMode;
}

QString CalculatorWidget::suffixText() const {
    return _suffixLabel->text();
}

// The limits on length and digits apply to keys, not to a text given here. In cents mode the
// redraw may still move its decimal point.
void CalculatorWidget::setText(const QString& text) {
    _calculatorValue = text;
    _redraw();
}

int CalculatorWidget::maxLength(CalculatorType type) {
    switch (type) {
        case CalculatorType::pin:
            return 4;
        case CalculatorType::address:
            return 15;  // four numbers of three digits and their dots
        default:
            return std::numeric_limits<int>::max();
    }
}

// Applies one key by the rules of the type. A refused key returns before the redraw and leaves
// both the text and the replace flag as they were.
void CalculatorWidget::_setValue(const QString& key) {
    if (isTextType(_type)) {
        // Digits are kept as typed; an address takes a dot only after a number, in at most four
        // numbers of at most three digits.
        const QString text = _replace ? QString() : _calculatorValue;
        if (key == QStringLiteral(".")) {
            if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.count(QLatin1Char('.')) >= 3)
                return;
        } else if (_type == CalculatorType::address && text.section(QLatin1Char('.'), -1).size() >= 3) {
            // Only the part after the last dot is measured: "192" refuses a further digit but
            // takes a dot, after which "192." accepts digits again.
            return;
        }
        if (text.size() + key.size() > maxLength(_type)) return;
        _calculatorValue = text + key;
        _replace = false;
        _redraw();
        return;
    }
    if (_calculatorValue == QStringLiteral("0") && key == QStringLiteral("0")) return;
    // Kept so that a key passing the maximum can be undone once the new text is known.
    const QString before = _calculatorValue;
    if (_replace) {
        // In cents mode the first digit is a cent, so 5 starts as "0.05". Otherwise a digit
        // replaces the old text, while a dot extends it, turning a cleared "0" into "0.".
        if (_moneyCents())
            _calculatorValue = QStringLiteral("0.0") + key;
        else if (key == QStringLiteral("."))
            _calculatorValue += key;
        else
            _calculatorValue = key;
    } else if (isMoneyType(_type)) {
        const QString digits = QString(_calculatorValue + key).remove(QLatin1Char('.'));
        // New digits enter from the right: "0.05" and 3 give the digits 0053, then "00.53",
        // trimmed to "0.53"; a 2 after that gives "5.32".
        if (_moneyCents() && digits.size() >= 4) {
            // The last two digits are the cents; leading zeros go while more than "0.00" is left.
            QString text = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
            while (text.size() > 4 && text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
            _calculatorValue = text;
        } else {
            _calculatorValue += key;
        }
    } else if (_type == CalculatorType::percentage) {
        // The number is tried with the key before it is accepted: "5" takes 0 to make 50, while
        // "50" refuses another digit. The first key replaces the text without this test, so a 0
        // can still stand and _confirm checks the lower bound again.
        const auto value = readWhole(_calculatorValue + key);
        if (value && *value >= 1 && *value <= 99) _calculatorValue += key;
    } else {
        _calculatorValue += key;
    }
    // "07" reads 7.
    if (_calculatorValue.size() == 2 && _calculatorValue[0] == QLatin1Char('0') &&
        _calculatorValue[1] >= QLatin1Char('0') && _calculatorValue[1] <= QLatin1Char('9'))
        _calculatorValue.remove(0, 1);
    // With a maximum of 50, typing 1 after "5" would make 51, so the text goes back to "5".
    if (_maximum && _type == CalculatorType::integer) {
        const auto value = readWhole(_calculatorValue);
        if (value && *value > *_maximum) {
            _calculatorValue = before;  // the key would pass the largest number: ignored
            return;
        }
    }
    _replace = false;
    _redraw();
}

void CalculatorWidget::_pressDot() {
    // A number holds one dot in its whole text, so "3 x 2.5" takes no second one. An address
    // passes through, as _setValue has its own rules for its dots.
    if (!isTextType(_type) && _calculatorValue.contains(QLatin1Char('.'))) return;
    _setValue(QStringLiteral("."));
}

void CalculatorWidget::_pressMultiplier() {
    // The multiplier is a whole number typed first; the price follows it.
    if (_replace || _calculatorValue.contains(QLatin1Char('.')) ||
        _calculatorValue.contains(QLatin1Char('x')))
        return;
    // The replace flag is already off here, so the next digit follows the separator: "3" becomes
    // "3 x " and then "3 x 2".
    _calculatorValue += kMultiply;
    _redraw();
}

// Numbers restart from "0" and texts from nothing. Setting the flag lets the next digit take the
// place of the "0" instead of following it.
void CalculatorWidget::_clear() {
    _calculatorValue = isTextType(_type) ? QString() : QStringLiteral("0");
    _replace = true;
    _redraw();
}

void CalculatorWidget::_pressOk() {
    // Runs on its own; the task ends by itself once any alert has closed.
    _confirm();
}

// Turns the text into a result and closes the route with it. A percentage below 1 first shows an
// alert and waits for it to close; then, as with a text that gives no result, the edit is reset
// and the route stays open.
QCoro::Task<void> CalculatorWidget::_confirm() {
    try {
        if (_type == CalculatorType::password) co_return;
        std::any result = readResult(_calculatorValue, _type);
        if (_type == CalculatorType::percentage) {
            // The cast asks for exactly std::int64_t, the type readResult stores for whole
            // numbers. An unreadable text gives a null pointer and is handled like a value below
            // 1.
            const auto* percent = std::any_cast<std::int64_t>(&result);
            if (!percent || *percent < 1) {
                // The keypad may be destroyed while the alert is open, so a guarded pointer is
                // tested before its members are used again.
                QPointer<CalculatorWidget> self(this);
                auto alert = Functions::showAlert(
                    this, QStringLiteral("Il valore inserito non può essere minore di 1"));
                co_await alert;
                if (!self) co_return;
                // Emptying the result skips the pop below and leads to the reset of the text.
                result.reset();
            }
        }
        if (result.has_value()) {
            // The route is a guarded pointer: if it is null or already gone, the result is
            // dropped. Nothing of the keypad is touched after the pop.
            if (_route) _route->pop(std::move(result));
            co_return;
        }
        // Reached for example by OK on "3 x ", which has no price yet. The replace flag stays off,
        // but a 5 typed after the "0" makes "05", which _setValue shortens to "5".
        _calculatorValue = isTextType(_type) ? QString() : QStringLiteral("0");
        _redraw();
    } catch (const std::exception&) {
        // Nothing to report: the keypad stays as it was.
    }
}

// The result's type follows the keypad's type, and an empty std::any means that the text has no
// value. It depends on its arguments alone, so it can be called without a keypad.
std::any CalculatorWidget::readResult(const QString& text, CalculatorType type) {
    if (isTextType(type)) {
        QString value = text;
        if (value.endsWith(QLatin1Char('.'))) value.chop(1);
        if (value.isEmpty()) return {};
        return value;
    }
    if (isWholeType(type)) {
        if (auto value = readWhole(text)) return *value;
        return {};
    }
    if (!isDecimalType(type)) return {};
    QString value = text;
    // A dot typed last has no decimals after it and is dropped, so "12." reads as 12 and "3 x 2."
    // as 6.
    if (value.endsWith(QLatin1Char('.'))) value.chop(1);
    if (!value.contains(kMultiply)) {
        if (auto amount = readDecimal(value)) return *amount;
        return {};
    }
    const QStringList parts = multiplierParts(value);
    // Just one multiplier and one amount are accepted, so "3 x " and "2 x 3 x 4" give nothing.
    if (parts.size() != 2 || parts[1].isEmpty()) return {};
    const auto multiplier = readDecimal(parts[0]);
    const auto amount = readDecimal(parts[1]);
    if (!multiplier || !amount) return {};
    // The product is taken in Decimal, so "3 x 2.5" gives 7.5 without binary rounding.
    return *multiplier * *amount;
}

QString CalculatorWidget::getCalculatorValue(const QString& text, CalculatorType type,
                                             const CalculatorSettings& settings) {
    const QStringList parts = multiplierParts(text);
    // With more than one separator there is no single value part to adjust, so the text is
    // returned as it is.
    if (parts.size() > 2) return text;
    const bool withMultiplier = parts.size() == 2;
    QString value = parts.last();
    if (!value.isEmpty() && settings.centsMode) {
        // Weight has its own number of decimals and the other types use the currency's; a negative
        // setting counts as 0.
        const std::int64_t precision = std::max<std::int64_t>(
            0, type == CalculatorType::weight ? settings.entityDecimals : settings.currencyDecimalPrecision);
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        const qsizetype decimals = point < 0 ? 0 : value.size() - point - 1;
        // A value with fewer decimals than the precision is left alone, so "12.5" stays as typed
        // at precision 2. With four decimals a weight of "12345" becomes "1.2345", and a further 6
        // makes "1.23456", which is moved to "12.3456".
        if (point < 0 || decimals == 0 || decimals >= precision) {
            const QString digits = QString(value).remove(QLatin1Char('.'));
            // The digits read as a whole number reach 10 to the precision when, without their
            // leading zeros, they are longer than the precision.
            qsizetype significant = digits.size();
            for (QChar c : digits) {
                if (c != QLatin1Char('0')) break;
                --significant;
            }
            // Leading zeros do not count, so "005" at precision 2 keeps its form. A text already
            // in place comes out unchanged, "12.34" again as "12.34", which matters because each
            // redraw runs this once more.
            if (significant > precision && digits.size() > precision)
                value = digits.left(digits.size() - precision) + QLatin1Char('.') + digits.right(precision);
        }
    }
    return withMultiplier ? parts.first() + kMultiply + value : value;
}

QString CalculatorWidget::getSuffixText(const QString& text, const std::optional<QString>& suffix,
                                        CalculatorType type) {
    switch (type) {
        case CalculatorType::price:
            return QStringLiteral("€");
        case CalculatorType::priceWithMultiplier:
        case CalculatorType::embeddedPriceWithMultiplier: {
            const QStringList parts = multiplierParts(text);
            // A lone "3" may still turn into a multiplier and shows no currency; "3.5" and "3 x 2"
            // already hold an amount and do.
            const bool amount = (parts.size() == 1 && text.contains(QLatin1Char('.'))) ||
                                (parts.size() == 2 && !parts[1].isEmpty());
            return amount ? QStringLiteral("€") : QString();
        }
        case CalculatorType::weight:
            return suffix.value_or(QStringLiteral("Gr"));
        case CalculatorType::quantity:
        case CalculatorType::integer:
            return suffix.value_or(QStringLiteral("Pz"));
        case CalculatorType::percentage:
            return QStringLiteral("%");
        case CalculatorType::time:
            return suffix.value_or(QStringLiteral("Min"));
        case CalculatorType::password:
        case CalculatorType::pin:
        case CalculatorType::address:
            break;
    }
    // Passwords, PINs and addresses have no unit.
    return QString();
}

// Writes the adjusted text back into the edited value before showing it, so the next key and OK
// work on what the display holds. The suffix comes last because it depends on the adjusted text.
void CalculatorWidget::_redraw() {
    if (isDecimalType(_type)) _calculatorValue = getCalculatorValue(_calculatorValue, _type, _settings);
    _display->setText(_calculatorValue);
    _suffixLabel->setText(getSuffixText(_calculatorValue, _suffix, _type));
}

}  // namespace km
