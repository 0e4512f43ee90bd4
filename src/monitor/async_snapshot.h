#pragma once

#include <exception>
#include <optional>

namespace km {

// How far a computation whose result a view shows has come.
enum class ConnectionState { none, waiting, active, done };

// The state of a value that is being loaded: its connection state, the data once there (or
// kept from before) and the failure, if the computation failed.
template <typename T>
struct AsyncSnapshot {
    ConnectionState connectionState = ConnectionState::none;
    std::optional<T> data;
    std::exception_ptr error;

    bool hasError() const { return static_cast<bool>(error); }

    static AsyncSnapshot nothing() { return {}; }
    static AsyncSnapshot waiting() { return {ConnectionState::waiting, std::nullopt, nullptr}; }
    static AsyncSnapshot withData(ConnectionState state, T value) {
        return {state, std::move(value), nullptr};
    }
    static AsyncSnapshot withError(ConnectionState state, std::exception_ptr e) {
        return {state, std::nullopt, e};
    }
};

}  // namespace km
