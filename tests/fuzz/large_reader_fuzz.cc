// libFuzzer target for the reader within the limits of netcalc --large (reader.h), with the UTF-8
// detection before it: any bytes must either be refused with a fault (FatalError, status 1)
// or give records whose counts agree, never crash, overrun, hang or ask for memory that the
// text does not promise. Build with -DGASNET_FUZZ=ON under clang, then run
//   build-fuzz/large_reader_fuzz -max_total_time=60 examples/
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calc/input/data_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  try {
    const netcalc::LargeNetworkFile f =
        netcalc::readNetworkFile(netcalc::dataFileText(raw), netcalc::kLargeLimits);
    const std::size_t sections = f.records.sectionStart.size();
    if (sections < 1 || f.records.sourceNode.empty() || f.records.innerDiameter.size() < 2 ||
        f.records.sectionEnd.size() != sections || f.diameterFlag.size() != sections ||
        f.records.sectionPipe.size() != sections) {
      __builtin_trap();
    }
  } catch (const netcalc::FatalError& e) {
    if (e.status() != netcalc::kStatusDataFault) __builtin_trap();
  }
  return 0;
}
