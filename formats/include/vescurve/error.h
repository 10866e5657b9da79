// One error type for every fallible call of the libraries: a value or the
// reason there is none.  Each face renders a failure its own way
// ("prog: FILE:LINE: what", ValueError, {"error": ...}).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace vescurve {

struct error {
  std::string what;      // one line, without the name of the file or the program
  std::size_t line = 0;  // the line of the input at fault; 0: none
  std::string field;     // the option or keyword at fault, when there is one (--fix, columns)
  int system = 0;        // the error number, when the system refused (a file)
};

// Either a T or an error.
template <class T>
class expected {
 public:
  expected(T v) : v_(std::move(v)) {}
  expected(error e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, error> v_;
};

struct done {};
using status = expected<done>;
inline status success() { return done{}; }

inline error fault(std::string what, std::size_t line = 0) { return error{std::move(what), line, {}}; }

}  // namespace vescurve
