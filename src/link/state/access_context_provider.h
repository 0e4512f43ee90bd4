#pragma once

#include <QObject>

namespace km {

class JRPCClient;

// The access context bound to the server link.
struct AccessContextJRPC {
    JRPCClient* link = nullptr;
};

// Hands the access context to its listeners; nothing in the monitor reads it back, so it keeps
// none.
class AccessContextProvider : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void setAccessContext(const AccessContextJRPC&) { emit changed(); }

  signals:
    void changed();
};

}  // namespace km
