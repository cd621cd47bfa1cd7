// Value-or-error-text results: every fallible operation returns one of these, and only the
// command boundary turns the error side into the page's answer.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tw {

// A type of its own, so that Result<std::string> can tell an error text from a string value.
struct Error {
    std::string text;
};

// Gives a plain Error, which converts implicitly to whichever Result the calling function returns.
inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Check ok() first: on a failed result std::get throws std::bad_variant_access, as error()
    // does on a successful one.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    // Chosen for an expiring result, so a move-only value can be taken out.
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

// Success carries nothing.
template <>
class [[nodiscard]] Result<void> {
public:
    // A default-constructed status is success, so "return {};" reports it.
    Result() = default;
    Result(Error e) : err_(std::move(e.text)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return err_; }

private:
    std::string err_;
    // Kept apart from the text, so a failure with an empty message still counts as one.
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace tw
