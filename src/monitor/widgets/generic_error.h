#pragma once

#include <QWidget>

class QLabel;

namespace km {

// The error view: an error-outline icon 48 high, a gap of 16 and the message centred in the
// medium headline style, padded by 16 and centred in the space it is given.
class GenericError : public QWidget {
    Q_OBJECT
  public:
    explicit GenericError(const QString& message, QWidget* parent = nullptr);

    QString message() const;

  private:
    QLabel* _message;
};

// The outlined error icon (a ring with an exclamation mark), drawn in the text colour.
class ErrorOutlineIcon : public QWidget {
    Q_OBJECT
  public:
    explicit ErrorOutlineIcon(int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace km
