#pragma once

#include <memory>

namespace km {

class Printer;
class Transport;

class Spooler {
  public:
    // A new transport for the printer, chosen by its transport key (without letter case) and
    // configured from its address; none when the key's conditions do not hold (no address, no
    // type, no port...). A key that names no transport gives a raw socket to port 9100 by default.
    static std::shared_ptr<Transport> initTransport(const Printer& printer);
};

}  // namespace km
