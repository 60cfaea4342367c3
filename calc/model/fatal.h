// How a calculation fault ends the run. The system has no recoverable errors: a fault
// writes one message to the standard error stream and ends the program with its status.
// Here the fault is thrown as FatalError and the run driver, the one place that ends the
// program, writes the message and returns the status; tests catch it instead.
#ifndef CALC_MODEL_FATAL_H_
#define CALC_MODEL_FATAL_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace netcalc {

// Exit statuses of netcalc.
constexpr int kStatusOk = 0;
constexpr int kStatusDataFault = 1;   // data file, graph, swap transfer, no convergence
constexpr int kStatusBadBlock = 3;    // block number out of range
constexpr int kStatusNoSwapFile = 4;  // the swap file cannot be created

class FatalError : public std::runtime_error {
 public:
  // message: the UTF-8 text for the standard error stream, exactly as it is written.
  // detail: more for a person to read after it (where in the data file the fault lies),
  // beginning with the line end that a message without one needs; written only where the
  // driver is asked to.
  FatalError(int status, std::string message, std::string detail = "")
      : std::runtime_error(message),
        status_(status),
        message_(std::move(message)),
        detail_(std::move(detail)) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }

 private:
  int status_;
  std::string message_;
  std::string detail_;
};

// Ends the run with status 1 and the printf pattern filled with number (the pattern may
// also take no number). Never returns.
[[noreturn]] void fatalMessage(const char* pattern, int16_t number = 0);

// Ends the run with the given status and text as it stands. Never returns.
[[noreturn]] void fatalText(int status, std::string text);

}  // namespace netcalc

#endif  // CALC_MODEL_FATAL_H_
