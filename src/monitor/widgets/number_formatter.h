#pragma once

#include <optional>

#include <QValidator>

namespace km {

// A text field's content: its text and its selection (base and extent offsets; equal for a
// caret).
struct EditValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;

    friend bool operator==(const EditValue&, const EditValue&) = default;
};

// Keeps a field to a whole number written with Italian digit grouping ("12.345"). Set on a line
// edit as its validator, it rewrites each edit a person makes; a refused edit leaves the field
// as it was.
class NumberFormatter : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;

    // The value to keep after an edit: the old one when the new text ends with "-" or is not a
    // whole number; the new one as it is when its caret is at the start; otherwise the number
    // written with "." between groups of three digits, the caret at its end. Grouping marks
    // already in the text are read as such.
    static EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue);

    State validate(QString& input, int& pos) const override;

  private:
    // The value for an edit; none keeps the old one.
    static std::optional<EditValue> _format(const EditValue& newValue);
};

}  // namespace km
