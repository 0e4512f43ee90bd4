/*
 * Wraps a ready value as a coroutine and reaches the current logger.
 */
#include "link_helpers.h"

#include "foundation/logger.h"

namespace km {

QCoro::Task<boost::json::value> readyResult(boost::json::value v) {
    co_return v;
}

MorvexLogger& linkLogger() {
    return Logging::logger();
}

}  // namespace km
