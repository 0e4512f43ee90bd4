/*
 * Turns each edit into a regrouped number or a refusal. Both public methods go through _format:
 * formatEditUpdate answers a refusal with the old value, validate with Invalid, which makes a line
 * edit drop the change.
 */
#include "number_formatter.h"

namespace km {

namespace {

// The whole number of a text of an optional sign and digits, grouping marks ignored, written
// with Italian grouping; empty when the text is not such a number.
QString groupedWholeNumber(const QString& text) {
    // Old marks go first, since typing shifts the groups: "1.2345" becomes "12345", then "12.345".
    QString digits = QString(text).remove(QLatin1Char('.'));
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    if (digits.isEmpty()) return {};
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    // Counts from the right, so earlier inserts do not shift later ones: "1234567" takes marks at
    // 4 and 1, giving "1.234.567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char('.'));
    if (negative && digits != QStringLiteral("0")) digits.prepend(QLatin1Char('-'));
    return digits;
}

}  // namespace

std::optional<EditValue> NumberFormatter::_format(const EditValue& newValue) {
    if (newValue.text.endsWith(QLatin1Char('-'))) return std::nullopt;
    // An emptied field has its caret at 0 and is accepted here; groupedWholeNumber would refuse
    // it.
    if (newValue.selectionBase == 0) return newValue;
    const QString formatted = groupedWholeNumber(newValue.text.trimmed());
    if (formatted.isEmpty()) return std::nullopt;
    const int end = int(formatted.size());
    return EditValue{formatted, end, end};
}

EditValue NumberFormatter::formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) {
    return _format(newValue).value_or(oldValue);
}

QValidator::State NumberFormatter::validate(QString& input, int& pos) const {
    const auto kept = _format({input, pos, pos});
    if (!kept) return Invalid;
    input = kept->text;
    pos = kept->selectionExtent;
    return Acceptable;
}

}  // namespace km
