#include "link_helpers.h"

#include "foundation/logger.h"

namespace km {

std::string describeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

QCoro::Task<boost::json::value> readyResult(boost::json::value v) {
    co_return v;
}

MorvexLogger& linkLogger() {
    return Logging::logger();
}

}  // namespace km
