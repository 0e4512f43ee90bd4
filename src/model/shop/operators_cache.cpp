/*
 * Saves the operator list to the cache file and loads it again, using the operator's own JSON form
 * in both directions. Writing passes the list on as a whole, whereas reading handles entries one
 * by one so that a bad one costs only itself. Shop codes do not survive the trip, since the
 * operator's JSON leaves them out.
 */
#include "operators_cache.h"

#include <boost/json/array.hpp>

#include "foundation/json_error.h"
#include "foundation/logger.h"
#include "foundation/operators_cache_file.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/work_directory.h"
#include "model/config/configuration.h"

namespace km {

namespace {

// Asked anew on each call, so a changed configuration takes effect at the next read or write.
std::string workDirectory() {
    return WorkDirectory::baseDirectory(Configuration::instance().windowsWorkDirectory);
}

}  // namespace

bool OperatorsCache::write(const std::vector<Operator>& operators) {
    boost::json::array list;
    list.reserve(operators.size());
    for (const Operator& o : operators) list.push_back(o.toJson());
    return SharedPreferencesHelper::setOperators(list, workDirectory());
}

std::optional<std::vector<Operator>> OperatorsCache::read() {
    const auto cached = SharedPreferencesHelper::getOperators(workDirectory());
    // No value means there was no usable file; an empty list means a file from which no operator
    // could be read.
    if (!cached) return std::nullopt;
    std::vector<Operator> operators;
    operators.reserve(cached->operators.size());
    for (std::size_t i = 0; i < cached->operators.size(); ++i) {
        // The try sits inside the loop so that one bad entry does not end the read. Of three
        // entries with the second bad, two are returned, so positions may differ from the file's.
        try {
            operators.push_back(Operator::fromJson(cached->operators[i]));
        } catch (JsonError& e) {
            // Prefixes are added from the inside out: first the index, then the key that holds the
            // list.
            e.prefixIndex(i).prefixKey("value");
            Logging::logger().w(std::string("An operator of the operators cache file cannot be read: ") +
                                e.what());
        }
    }
    return operators;
}

}  // namespace km
