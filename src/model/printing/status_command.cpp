/*
 * Turns a status query into a JSON object with one entry per member, so an untouched query still
 * writes its defaults 0 and 1.
 */
#include "status_command.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace km {

boost::json::value StatusCommand::toJson() const {
    boost::json::object o;
    o["command"] = command;
    o["referenceId"] = referenceId;
    o["expectedBytes"] = expectedBytes;
    return o;
}

}  // namespace km
