#pragma once
// The few exception types that requests which cannot be served throw. Each what() is the exact text
// that callers and tests compare against.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value of the wrong kind was handed to an operation.
class TypeError : public Error {
public:
    using Error::Error;
};

// An index or length outside what the receiver holds.
class RangeError : public Error {
public:
    using Error::Error;
};

// An argument that is of the right kind but not acceptable.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// A field read before a constructor or first use gave it a value, or an object used after it ended.
class StateError : public Error {
public:
    using Error::Error;
};

// Text that does not parse.
class FormatError : public Error {
public:
    using Error::Error;
};

// An operation that has no defined result (a NaN or infinite number converted to an integer).
class UnsupportedError : public Error {
public:
    using Error::Error;
};

// The error for a value of the wrong type, in the system's one wording.
inline TypeError notSubtypeError(std::string_view actual, std::string_view expected) {
    return TypeError("type '" + std::string(actual) + "' is not a subtype of type '" +
                     std::string(expected) + "'");
}

} // namespace kit
