#pragma once

// Small helpers shared by the sources of the link layer.

#include <exception>
#include <string>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

namespace km {

class MorvexLogger;

// The text of a failure, for the log; "unknown error" for anything that is not an exception.
std::string describeError(std::exception_ptr error);

// A method result that is there at once.
QCoro::Task<boost::json::value> readyResult(boost::json::value v);

// The process-wide logger of the moment (tests put a fresh one in place between cases).
MorvexLogger& linkLogger();

}  // namespace km
