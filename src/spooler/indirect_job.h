#pragma once

#include <string>

#include <boost/json/fwd.hpp>

#include "model/printing/print_job.h"
#include "model/printing/printer.h"

namespace km {

// A print job that the server hands to this terminal for one of the printers it reaches.
struct IndirectJob {
    std::string indirectLocation;
    PrintJob job;
    // The printer the job goes to; its transport hash keys the link's transport cache.
    Printer printer;

    // All three keys are required.
    static IndirectJob fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
};

}  // namespace km
