#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace korvel {

/// A failure that reaches the page as the rejection text of an operation.
struct HostError {
    enum class Kind {
        Refused,         ///< not granted: permission set, shell scope, origin or address policy
        InvalidArgument, ///< an argument is missing, of the wrong type or malformed
        NotFound,        ///< the file, folder or handle does not exist
        Io,              ///< the file system failed to read or write
        Network,         ///< the transfer failed or the server answered with an error
        Verification,    ///< a manifest or package did not pass its checks
        Cancelled,       ///< the user or the host gave up the operation
    };
    Kind kind;
    QString message;
};

/// The value of an operation, or the reason it failed.
template <class T> class Expected {
public:
    Expected(T value) : m_state(std::move(value)) {}
    Expected(HostError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T& value() { return std::get<T>(m_state); }
    const HostError& error() const { return std::get<HostError>(m_state); }

private:
    std::variant<T, HostError> m_state;
};

} // namespace korvel
