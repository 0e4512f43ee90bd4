#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace km {

// A text of the home screen, centred in the large headline style.
QLabel* headlineText(const QString& text, QWidget* parent);

}  // namespace km
