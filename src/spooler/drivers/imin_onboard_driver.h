#pragma once

#include <optional>
#include <string_view>

#include <boost/json/array.hpp>

#include "spooler/drivers/driver.h"

namespace km {

// The printer built into iMin devices (type "iMin Onboard"). Printing is a list of small command
// rows {"command": name, "args": [...] or null}, which the device's plug-in plays one by one. The
// device cannot be asked for its status, so the driver has no status support.
class IMinOnboardDriver : public Driver {
  public:
    explicit IMinOnboardDriver(Printer printer);

    // Appends the row {"command": "print", "args": [text]}; the argument must be a text.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the last printed text with one "\n" (it keeps a single one), or appends an "lf" row
    // when nothing has been printed yet.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    // The rows built so far, in order; never emptied.
    const boost::json::array& rows() const { return _rows; }

  protected:
    // A row of the command with its arguments, null when there are none.
    static boost::json::object _cmd(std::string_view command,
                                    std::optional<boost::json::array> arguments = std::nullopt);

  private:
    boost::json::array _rows;
};

}  // namespace km
