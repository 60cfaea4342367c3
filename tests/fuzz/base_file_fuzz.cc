// libFuzzer target for netimport's reader of a --like base file, outside input: any bytes
// must be refused with a reason or give records that netin's writer writes into a file the
// reader takes again, never crash, overrun or hang. Build with -DGASNET_FUZZ=ON under clang;
// tests/fuzz/run.sh runs it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry/writer/data_file.h"
#include "import/base_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  netin::DataFileRecords records;
  if (netimport::readBaseFile(bytes, records)) return 0;
  if (records.sources.size() != static_cast<std::size_t>(records.sourceCount) ||
      records.pipes.size() != static_cast<std::size_t>(records.pipeSizeCount)) {
    __builtin_trap();
  }
  netin::DataFileRecords again;
  if (netimport::readBaseFile(netin::dataFileBytes(records), again)) __builtin_trap();
  if (again.sources.size() != records.sources.size() ||
      again.consumers.size() != records.consumers.size() ||
      again.pipes.size() != records.pipes.size() || again.customer != records.customer) {
    __builtin_trap();
  }
  return 0;
}
