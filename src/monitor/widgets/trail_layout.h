#pragma once

#include <functional>

#include <QLayout>
#include <QList>

namespace km {

// A main item and a trail at its right, `spacing()` apart and centred on it, while the main item
// keeps its shape in the width left beside the trail. Where it does not and the whole width lets
// it, the main item takes the whole width and the trail goes under it, at the right, `spacing()`
// below: a dish name stays whole beside a pill too wide for it. The first item added is the main
// one (a layout or a widget), the second the trail; a trail of no width never goes under.
class TrailLayout : public QLayout {
    Q_OBJECT
  public:
    // Whether the main item keeps its shape at a width.
    using Keeps = std::function<bool(int width)>;

    explicit TrailLayout(Keeps keeps, QWidget* parent = nullptr);
    ~TrailLayout() override;

    // Adds a layout as an item, the main one when it is the first.
    void addLayout(QLayout* layout);
    // Whether the trail stands under the main item when the layout is that wide.
    bool trailUnder(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

  private:
    QLayoutItem* main() const { return _items.value(0); }
    QLayoutItem* trail() const { return _items.value(1); }
    // The trail's size, empty where there is none or it takes no width.
    QSize trailSize() const;
    int gap() const;
    // The size of a main item of that size and the trail side by side, with the margins.
    QSize besideTrail(QSize main) const;
    int mainHeight(int width) const;
    // The height of the contents at the width of the contents.
    int contentsHeight(int width) const;

    Keeps _keeps;
    QList<QLayoutItem*> _items;
};

}  // namespace km
