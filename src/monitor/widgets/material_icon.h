#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace km {

// The standard icons the kitchen screens draw, by their usual names.
enum class MaterialIcon {
    playArrow,
    stop,
    schedule,
    checkBox,
    dinnerDining,
    error,
    radioButtonOff,
    timelapse,
    checkCircle,
    helpOutline,
    lock,
    lockOpen,
    tableRestaurant,
    people,
    visibility,
};

// The icon's usual name ("play_arrow", "check_box", ...).
const char* materialIconName(MaterialIcon icon);

// Draws the icon in the square of the given side at the painter's origin.
void paintMaterialIcon(QPainter& painter, MaterialIcon icon, qreal side, const QColor& color);

// A square view that draws one icon in one colour.
class IconView : public QWidget {
    Q_OBJECT
  public:
    IconView(MaterialIcon icon, const QColor& color, int size = 24, QWidget* parent = nullptr);

    MaterialIcon icon() const { return _icon; }
    QColor color() const { return _color; }
    void setIcon(MaterialIcon icon);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    MaterialIcon _icon;
    QColor _color;
};

}  // namespace km
