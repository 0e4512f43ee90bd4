#include "configuration.h"

#include <cstdlib>

#ifndef KM_DEFAULT_API_URL
#define KM_DEFAULT_API_URL ""
#endif

namespace km {

Configuration::Configuration() {}

Configuration& Configuration::instance() {
    static Configuration* singleton = new Configuration();
    return *singleton;
}

void Configuration::resetForTests() { instance() = Configuration(); }

std::string Configuration::defaultApiUrl() {
    if (const char* env = std::getenv("KM_API_URL"); env && *env) return env;
    return KM_DEFAULT_API_URL;
}

}  // namespace km
