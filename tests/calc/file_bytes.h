// Whole files as bytes, for the tests that run the program on real files.
#ifndef TESTS_CALC_FILE_BYTES_H_
#define TESTS_CALC_FILE_BYTES_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace netcalc::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A DOS report with its CR of every CR LF and the printer's control bytes (ESC and the byte
// after it, SI, DC2) dropped: the bytes of its text lines alone, still in CP866.
inline std::string withoutPrinterBytes(const std::string& dos) {
  std::string kept;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    if (dos[i] == '\033') {
      ++i;
    } else if (dos[i] != '\r' && dos[i] != '\017' && dos[i] != '\022') {
      kept += dos[i];
    }
  }
  return kept;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_FILE_BYTES_H_
