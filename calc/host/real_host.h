// The real host objects of the platform that the program is built for: the POSIX host
// (real_host_posix.cc) or the Windows one (real_host_win32.cc). main() builds one and hands
// its parts to the driver; nothing else depends on the platform.
#ifndef CALC_HOST_REAL_HOST_H_
#define CALC_HOST_REAL_HOST_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/host/help_places.h"

namespace netcalc {

// The arguments after the program name as the user typed them. On Windows they are taken
// from the wide command line and given as UTF-8, the form every host text has inside the
// program; elsewhere they are argv's bytes.
std::vector<std::string> programArguments(int argc, char** argv);

class RealHost {
 public:
  // printerPath: the printer named on the command line; empty for the platform's default
  // printer device. On Windows the standard streams are put into binary mode here, so that
  // messages and piped answers hold the same bytes as on Linux.
  explicit RealHost(const std::string& printerPath);
  ~RealHost();
  RealHost(const RealHost&) = delete;
  RealHost& operator=(const RealHost&) = delete;

  Console& console();
  FileSystem& files();
  Printer& printer();
  // The standard output stream, for the help and the version.
  std::ostream& output();
  // The standard error stream, for messages.
  std::ostream& errors();
  // Whether the standard error stream is a terminal (a console window); whether the console
  // text goes to one rather than to the standard error stream.
  bool errorsOnTerminal() const;
  bool consoleOnTerminal() const;
  // What the help says of this host's drives and printer.
  static HelpPlaces helpPlaces();
  // The swap file's place for a drive letter.
  std::unique_ptr<SwapFileHost> swapHostForDrive(char drive);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace netcalc

#endif  // CALC_HOST_REAL_HOST_H_
