/*
 * Rethrows the captured failure to reach its what() text; the pointer must not be null.
 */
#include "error_text.h"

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

}  // namespace km
