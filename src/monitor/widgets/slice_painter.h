#pragma once

#include <cstdint>

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace km {

// Draws the share of an item sold in slices: a white disc with `numerator` of `denominator`
// equal sectors filled from the top clockwise, the sector borders as grey spokes and a thin
// outline. A denominator of zero or less draws nothing.
class SlicePainter {
  public:
    // Spokes drawn at most: more than this many merge into a grey disc at any size shown.
    static constexpr std::int64_t kMaxSpokes = 360;
    static constexpr std::uint32_t kFill = 0xFFDBA147;

    SlicePainter(std::int64_t numerator, std::int64_t denominator)
        : _numerator(numerator), _denominator(denominator) {}

    std::int64_t numerator() const { return _numerator; }
    std::int64_t denominator() const { return _denominator; }

    void paint(QPainter& canvas, QSizeF size) const;
    // True unless numerator and denominator are both unchanged.
    bool shouldRepaint(const SlicePainter& old) const {
        return old._numerator != _numerator || old._denominator != _denominator;
    }

  private:
    std::int64_t _numerator;
    std::int64_t _denominator;
};

// A view that paints a SlicePainter over its whole area.
class SliceView : public QWidget {
    Q_OBJECT
  public:
    SliceView(SlicePainter painter, QWidget* parent = nullptr);

    const SlicePainter& painter() const { return _painter; }
    void setPainter(SlicePainter painter);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    SlicePainter _painter;
};

}  // namespace km
