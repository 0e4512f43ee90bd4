#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace km {

struct OrderLocation;

// A text from outside (a server) as it may stand on one line of a title: control characters
// become blanks, format characters (bidi overrides and isolates among them) go, white space is
// collapsed, and it keeps at most `characters` user-perceived characters, each bounded as
// boundedText bounds them, "…" after a cut. Bounded work whatever its length.
QString titleLine(std::string_view text, int characters = 40);

// What a dialog or keypad acts on, part by part: the table as the order's column shows it, "ORDINE"
// and the order's counter, then `what` (a course or a dish); the parts without a text are left out.
QStringList targetParts(const OrderLocation* location, const std::optional<std::string>& orderCounter,
                        std::string_view what);

// The title that names what a dialog or keypad acts on, centred, `width` wide: the parts joined by
// " · " as long as they fit a line, a part too long for a line on two lines at most, the second cut
// with "…". As high as its lines.
class TargetTitle : public QWidget {
    Q_OBJECT
  public:
    TargetTitle(QStringList parts, int width, const QFont& font, QWidget* parent = nullptr);

    const QStringList& parts() const { return _parts; }
    // The parts on one line, as the cook reads them.
    QString text() const;
    // The lines shown.
    const QStringList& lines() const { return _lines; }

    static constexpr const char* kSeparator = " · ";

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList _parts;
    QStringList _lines;
};

}  // namespace km
