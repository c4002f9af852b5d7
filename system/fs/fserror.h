#pragma once

#include "base/ftypes.h"
#include "core/string.h"

#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace Quelmarsh::FS
{

// Why a file-system operation failed. Errors this layer makes itself have code 1 in
// the generic category and a fixed message; errors of the platform carry its errno
// in the system category and its description.
struct Error
{
    int32 code = 0;
    const std::error_category* category = &std::generic_category();
    Core::String message;

    static Error generic(Core::String message) { return {1, &std::generic_category(), std::move(message)}; }
    static Error system(int32 code, Core::String message = {})
    {
        return {code, &std::system_category(), std::move(message)};
    }

    bool operator==(const Error& other) const = default;
};

// Either a value or an Error; nothing in the file-system layer throws.
template <class T = void>
class Result
{
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state); }
    T& value() & { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }
    const Error& error() const { return std::get<1>(state); }

private:
    std::variant<T, Error> state;
};

// A result that refers to an object owned elsewhere.
template <class T>
class Result<T&>
{
public:
    Result(T& value) : state(std::in_place_index<0>, &value) {}
    Result(Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() const { return *std::get<0>(state); }
    const Error& error() const { return std::get<1>(state); }

private:
    std::variant<T*, Error> state;
};

// Success or an Error.
template <>
class Result<void>
{
public:
    Result() = default;
    Result(Error error) : failure(std::move(error)) {}

    bool ok() const { return !failure.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const { return *failure; }

private:
    std::optional<Error> failure;
};

} // namespace Quelmarsh::FS
