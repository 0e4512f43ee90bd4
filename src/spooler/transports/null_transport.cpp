/*
 * Reports success for each job without reading or sending it.
 */
#include "null_transport.h"

#include "foundation/logger.h"

namespace km {

QCoro::Task<bool> NullTransport::deliver(PrintJob) {
    Logging::logger().d("NullTransport deliver");
    co_return true;
}

}  // namespace km
