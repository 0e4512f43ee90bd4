#pragma once

namespace km {

// A program description. The operators state holder keeps a list of them that this system
// never fills; the type carries no fields.
struct ProgramSpec {
    friend bool operator==(const ProgramSpec&, const ProgramSpec&) = default;
};

}  // namespace km
