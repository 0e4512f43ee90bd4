#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "spooler/transports/address_and_port.h"

namespace km {

class Printer;
class Transport;

class Spooler {
  public:
    // A new transport for the printer, chosen by its transport key (without letter case) and
    // configured from its address; none when the key's conditions do not hold (no address, no
    // type, no port...). A key that names no transport gives a raw socket to port 9100 by default.
    // A fiscal printer's transport keeps the process's journal of fiscal jobs, so that the server
    // sending a job again never prints its receipt twice.
    static std::shared_ptr<Transport> initTransport(const Printer& printer);
    // The host and port, as the printer's address gives them, of the raw socket that
    // initTransport makes for the printer; none when it makes another transport or none.
    static std::optional<AddressAndPort> rawSocketAddress(const Printer& printer);
    // The host and port of the printer that the transport initTransport makes for it talks to
    // over the network (the raw socket's, a web service's...); none when it makes a transport
    // that reaches its printer otherwise, or none.
    static std::optional<AddressAndPort> networkAddress(const Printer& printer);
    // A raw socket transport to the host and port.
    static std::shared_ptr<Transport> rawSocketTransport(const std::string& host, std::uint16_t port);
    // The printer prints fiscal documents (its type is one of the fiscal printers'; the same
    // printers used for non-fiscal prints have types of their own).
    static bool isFiscalPrinter(const Printer& printer);
};

}  // namespace km
