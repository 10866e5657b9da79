// One error type for every fallible call of the libraries: a value or the
// reason there is none.  Each face renders a failure its own way
// ("prog: FILE:LINE: what", ValueError, {"error": ...}).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace vescurve {

// What a failure is about, where each face names it its own way: a reading
// (by its number, line), a constraint (--fix, fix=), a survey's station, the
// data file's columns, an option (named by field) or a value (named by field:
// "rho", "thk"); or no fault of the input at all: the caller's cancellation
// hook asked the work to stop.
enum class fault_kind { none, reading, fix, bound, start, station, columns, option, value, cancelled };

// The kind's name in words, as the library's own messages use it.
constexpr const char* words(fault_kind k) {
  switch (k) {
    case fault_kind::none: return "";
    case fault_kind::reading: return "reading";
    case fault_kind::fix: return "fix";
    case fault_kind::bound: return "bound";
    case fault_kind::start: return "start";
    case fault_kind::station: return "station";
    case fault_kind::columns: return "columns";
    case fault_kind::option: return "option";
    case fault_kind::value: return "value";
    case fault_kind::cancelled: return "cancelled";
  }
  return "";
}

struct error {
  std::string what;      // one line, without the name of the file or the program
  std::size_t line = 0;  // the line of the input at fault (a reading's number, for a reading); 0: none
  std::string field;     // the option, keyword or value at fault, for an option or a value
  int system = 0;        // the error number, when the system refused (a file)
  fault_kind kind = fault_kind::none;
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

inline error fault(std::string what, std::size_t line = 0) { return error{std::move(what), line, {}, 0, fault_kind::none}; }

// A failure of kind k.
inline error fault(fault_kind k, std::string what, std::size_t line = 0) {
  return error{std::move(what), line, {}, 0, k};
}

// The failure of a named option or value: field names it.
inline error fault_in(fault_kind k, std::string field, std::string what) {
  return error{std::move(what), 0, std::move(field), 0, k};
}

}  // namespace vescurve
