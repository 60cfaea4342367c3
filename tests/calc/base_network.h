// The small network that the reader's tests change one record at a time.
#ifndef TESTS_CALC_BASE_NETWORK_H_
#define TESTS_CALC_BASE_NETWORK_H_

#include <string>
#include <vector>

namespace netcalc::testing {

// Seven header lines; the first holds CP866 bytes ("Отдел"), which stay as they are.
inline const std::string kHeader =
    "\x8e\xe2\xa4\xa5\xab\n"
    "Ivanov I.I.\n"
    "N 17/3\n"
    "Settlement\n"
    "low pressure\n"
    "1\n"
    "01.02.1993\n";

// A small variant-0 network, one record per line, so that record k is on line 8 + k: a loop
// 1-2-3-4-1 fed at node 1, one consumer, three pipe sizes. Record 0 is the parameter record.
inline const std::vector<std::string> kBaseRecords = {
    "4 0 0.73 14.3e-6 1.1 150 1 1 1 3",
    "1 2 10.5 100 0 0",
    "2 3 20 200 2 2",
    "3 4 0 150 0 10",
    "1 4 5 120 3 3",
    "1 300 1000",
    "3 25",
    "57 3",
    "89 3",
    "108 4",
};

inline std::string joinRecords(const std::vector<std::string>& records) {
  std::string text = kHeader;
  for (const std::string& r : records) text += r + "\n";
  return text;
}

// The base network with record `line` replaced.
inline std::string baseWith(std::size_t line, const std::string& replacement) {
  std::vector<std::string> records = kBaseRecords;
  records.at(line) = replacement;
  return joinRecords(records);
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_BASE_NETWORK_H_
