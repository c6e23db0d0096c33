// What went wrong while building, and where: a project-file position when the
// fault is in the project, else just the file concerned.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tbuild {

struct BuildError {
  BuildError(std::string message_, std::string file_ = {}, int line_ = 0, int column_ = 0)
      : message(std::move(message_)), file(std::move(file_)), line(line_), column(column_) {}

  std::string message;
  std::string file;  // may be empty
  int line = 0;      // 1-based; 0 when not tied to a position
  int column = 0;

  // "file:line:column: message", leaving out what is unknown.
  std::string Format() const;
};

// A value or the error that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(BuildError error) : state_(std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const BuildError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, BuildError> state_;
};

// For operations that produce nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status Ok() { return Done{}; }

}  // namespace tbuild
