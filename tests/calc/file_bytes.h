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

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_FILE_BYTES_H_
