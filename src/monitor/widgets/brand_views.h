#pragma once

#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

namespace km {

// The full-screen background picture of the start screens, scaled to cover the view.
class BackgroundView : public QWidget {
    Q_OBJECT
  public:
    explicit BackgroundView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QPixmap _picture;
};

// The application's logo at the given height, the dark variant on a dark palette.
class LogoView : public QWidget {
    Q_OBJECT
  public:
    explicit LogoView(int height, QWidget* parent = nullptr);

    bool isDark() const { return _dark; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QSvgRenderer* _renderer;
    bool _dark;
};

}  // namespace km
