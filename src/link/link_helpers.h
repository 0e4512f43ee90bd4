#pragma once

// Small helpers shared by the sources of the link layer.

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include "foundation/error_text.h"

namespace km {

class MorvexLogger;

// A method result that is there at once.
QCoro::Task<boost::json::value> readyResult(boost::json::value v);

// The process-wide logger of the moment (tests put a fresh one in place between cases).
MorvexLogger& linkLogger();

}  // namespace km
