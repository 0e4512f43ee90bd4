#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace km {

class DialogRoute;

// What a keypad edits, and so its keys, its suffix and the type of its result.
enum class CalculatorType {
    price,
    priceWithMultiplier,
    embeddedPriceWithMultiplier,
    weight,
    quantity,
    integer,
    percentage,
    time,
    password,
    // Texts of digits, kept as typed (leading zeros included): a PIN of at most four hidden
    // digits, and a numeric network address of digits and dots.
    pin,
    address,
};

// What the keypad reads of the terminal and the shop: the terminal's cents mode (flag
// "money_calc_in_cents"), in which money is typed in cents, and the decimals of money and weight
// that it uses in that mode.
struct CalculatorSettings {
    bool centsMode = false;
    std::int64_t currencyDecimalPrecision = 2;
    std::int64_t entityDecimals = 4;

    // The settings in force: the current terminal's cents mode and the precisions of the shop
    // configuration.
    static CalculatorSettings current();
};

// One row of keys: equal shares of the width with a gap of 1 between keys, each key its label
// centred on the row's colour; a touch runs the key's action.
class CalculatorRow : public QWidget {
    Q_OBJECT
  public:
    struct Key {
        QString label;
        std::function<void()> action;
    };

    CalculatorRow(std::vector<Key> keys, const QColor& background, QWidget* parent = nullptr);
};

// An on-screen numeric keypad with its own display, for touch screens without a keyboard. It edits
// one value as text by the rules of its type and, on "OK", pops its dialog route with the result:
// a std::int64_t for quantity, integer, percentage and time, a Decimal for price, the multiplier
// types and weight, a QString for pin and address. The password and embedded-price types never
// pop.
class CalculatorWidget : public QWidget {
    Q_OBJECT
  public:
    CalculatorWidget(DialogRoute* route, std::int64_t value, CalculatorType type,
                     std::optional<QString> suffix, const QColor& background,
                     CalculatorSettings settings = CalculatorSettings::current(), QWidget* parent = nullptr);

    CalculatorType type() const { return _type; }
    // The text being edited, as the display shows it.
    QString calculatorValue() const { return _calculatorValue; }
    QString suffixText() const;
    QLineEdit* display() const { return _display; }

    // Starts the edit from a text instead of the opening value; the next key still replaces it.
    void setText(const QString& text);
    // The largest whole number the keys may make (integer type): a key that would pass it is
    // ignored.
    void setMaximum(std::int64_t maximum) { _maximum = maximum; }
    // The most characters a text type holds.
    static int maxLength(CalculatorType type);

    // The text with its value part moved to the precision's decimals, in cents mode (price,
    // multiplier and weight types): "3 x 1234" with precision 2 reads "3 x 12.34".
    static QString getCalculatorValue(const QString& text, CalculatorType type,
                                      const CalculatorSettings& settings);
    // The suffix shown after the text.
    static QString getSuffixText(const QString& text, const std::optional<QString>& suffix,
                                 CalculatorType type);
    // What "OK" gives for the text: a whole number or an exact decimal by type; empty when the
    // text gives none (and always for the password type).
    static std::any readResult(const QString& text, CalculatorType type);

  private:
    std::vector<std::vector<CalculatorRow::Key>> _keyRows();
    bool _moneyCents() const;
    void _setValue(const QString& key);
    void _pressDot();
    void _pressMultiplier();
    void _clear();
    void _pressOk();
    QCoro::Task<void> _confirm();
    void _redraw();

    QPointer<DialogRoute> _route;
    CalculatorType _type;
    std::optional<QString> _suffix;
    CalculatorSettings _settings;
    QString _calculatorValue;
    // While set, the next key replaces the text instead of extending it.
    bool _replace = true;
    std::optional<std::int64_t> _maximum;
    QLineEdit* _display;
    QLabel* _suffixLabel;
};

}  // namespace km
