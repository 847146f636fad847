// Errors are values at every unit boundary of the host: a `Status` is either ok or
// carries the message that may reach the user (Korean for the host's own errors,
// the platform's wording for system errors). Library exceptions are caught where the
// library is called and turned into a Status; they never cross a unit.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status error(std::string message) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    return s;
  }

  explicit operator bool() const { return !failed_; }
  bool isOk() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};
