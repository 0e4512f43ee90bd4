#pragma once

#include <QObject>
#include <QPoint>

#include <qcoro/qcorotask.h>

class QLineEdit;

namespace km {

// What a text field holds that its keypad types.
enum class KeypadKind {
    pin,            // at most four digits, hidden
    workArea,       // a whole number from 0 to 215
    serverAddress,  // a numeric address: digits and dots
};

// Gives a text field the project's calculator keypad, for touch screens without a keyboard: a touch
// on the field opens the keypad, which starts from the field's text; its "OK" puts the value in
// the field as typing would (through the field's validator and length). A keyboard still types
// into the field. The helper belongs to the field.
class KeypadField : public QObject {
    Q_OBJECT
  public:
    KeypadField(QLineEdit* field, KeypadKind kind);

    KeypadKind kind() const { return _kind; }
    // Opens the keypad now; completes once it has closed. Only one opens at a time.
    QCoro::Task<> open();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* _field;
    KeypadKind _kind;
    bool _pressed = false;
    QPoint _pressAt;
    bool _open = false;
};

}  // namespace km
