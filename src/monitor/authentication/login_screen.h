#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "model/shop/operator.h"

class QNetworkAccessManager;

namespace km {

// The screen of the route "login": the members of staff who may take orders in this shop, one
// entry each; a touch chooses one (after the PIN when the current terminal asks for it) and
// emits operatorChosen, upon which the caller records the operator and opens the home screen.
class LoginScreen : public QWidget {
    Q_OBJECT
  public:
    LoginScreen(const std::vector<Operator>& operators, std::string shopCode, QWidget* parent = nullptr);

    // The operators listed: active ones without a deletion date whose rights allow "order" at
    // the shop, as copies, sorted by first name in upper case.
    static std::vector<Operator> listedOperators(const std::vector<Operator>& operators,
                                                 std::string_view shopCode);
    // The first and last name, each with its first character in upper case and the rest in lower
    // case, joined by one blank (an absent or empty name is left out).
    static QString displayName(const Operator& op);

    const std::vector<Operator>& listed() const { return _listed; }

    // The choice of an operator: the PIN first when the current terminal asks for it.
    QCoro::Task<> _onTap(Operator chosen);

    // The PIN dialog: true once "Ok" accepted the operator's own PIN, false after "Cancella".
    static QCoro::Task<bool> askPin(QWidget* context, std::optional<std::string> pin);

  signals:
    void operatorChosen(const km::Operator& op);

  private:
    std::vector<Operator> _listed;
    QNetworkAccessManager* _network;
};

}  // namespace km
