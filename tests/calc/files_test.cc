#include "calc/host/files.h"

#include <gtest/gtest.h>

#include <string>

namespace netcalc {
namespace {

// The temporary name of a file stays the familiar ".NAME-PID-N.tmp" while it fits; a name
// near the limit still gets one that fits, whole characters of its beginning and a hash
// that keeps apart names sharing that beginning.
TEST(TemporaryNameTest, FitsTheLimitAndKeepsLongNamesApart) {
  EXPECT_EQ(temporaryNameFor("net.out", 4711, 0, 255), ".net.out-4711-0.tmp");
  std::string cyrillic;
  for (int k = 0; k < 125; ++k) cyrillic += "ж";
  const std::string names[] = {std::string(243, 'a') + ".out", std::string(250, 'a') + "1.out",
                               std::string(250, 'a') + "2.out", cyrillic + ".out"};
  std::string previous;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const std::string temporary = temporaryNameFor(name, 4294967295u, 100, 255);
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(temporary.starts_with("."));
    EXPECT_TRUE(temporary.ends_with("-4294967295-100.tmp"));
    EXPECT_NE(temporary, previous);
    previous = temporary;
    const std::size_t hash = temporary.find('~');
    ASSERT_NE(hash, std::string::npos);
    EXPECT_EQ(temporary.substr(1, hash - 1), name.substr(0, hash - 1));
    // Whole characters: no UTF-8 continuation byte where the kept beginning was cut.
    EXPECT_NE(static_cast<unsigned char>(name[hash - 1]) & 0xC0, 0x80);
  }
  // The same name gives the same temporary name: the hash depends on the name alone.
  EXPECT_EQ(temporaryNameFor(names[1], 1, 0, 255), temporaryNameFor(names[1], 1, 0, 255));
}

}  // namespace
}  // namespace netcalc
