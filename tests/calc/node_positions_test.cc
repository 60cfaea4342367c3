#include "calc/results/node_positions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calc/model/sweep_guard.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

TEST(NodePositionsTest, SideFileLinesAsAGisExportGivesThem) {
  const PositionsText parsed = parseNodePositions(
      "# node x y\r\n"
      "10 100.5 -20\r\n"
      "20\t3e2\t4.25\n"
      "  30   1 2  \n"
      "40 1,5 2\n"        // a decimal comma is not a number here
      "50 1 2 3\n"        // a fourth field: not a position line
      "0 1 2\n"           // not a node number
      "9999999999 1 2\n"  // beyond any node number
      "60 1 2e\n"         // not a number
      "10 7 8");          // given twice, no line end: the last one holds
  EXPECT_EQ(parsed.badLine, 0);
  const NodePositions& p = parsed.positions;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.at(10).x, 7);
  EXPECT_EQ(p.at(10).y, 8);
  EXPECT_EQ(p.at(20).x, 300);
  EXPECT_EQ(p.at(20).y, 4.25);
  EXPECT_EQ(p.at(30).x, 1);
  EXPECT_EQ(positionsFileFor("dir/net.dat"), "dir/net.xy");
  EXPECT_EQ(positionsFileFor("v1.2/net"), "v1.2/net.xy");
}

// A line that reads as "node x y" with a coordinate that is no finite double is refused,
// by its number; the ends of the double range are positions like any other.
TEST(NodePositionsTest, APositionThatCannotBeDrawnIsRefusedByItsLine) {
  const struct {
    std::string_view text;
    int line;
    std::string field;
  } cases[] = {
      {"5 nan 2", 1, "nan"},
      {"node x y\n5 1 inf\n", 2, "inf"},
      {"5 -INF 0", 1, "-INF"},
      {"1 0 0\r\n5 1e400 0\r\n7 nan 0", 2, "1e400"},
      {"5 -1e309 -1e309", 1, "-1e309"},
      {"5 -1e308 1e308\n6 1.7976931348623157e308 -4.9e-324", 0, ""},
  };
  for (const auto& c : cases) {
    const PositionsText parsed = parseNodePositions(c.text);
    EXPECT_EQ(parsed.badLine, c.line) << c.text;
    EXPECT_EQ(parsed.badField, c.field) << c.text;
  }
  EXPECT_EQ(parseNodePositions("5 -1e308 1e308").positions.at(5).y, 1e308);
}

// Read as a regular file within 64 bytes a node and 1 MB; none is no refusal.
TEST(NodePositionsTest, TheSideFileIsBoundedByTheNetwork) {
  using Status = SideFile::Status;
  testing::MemoryFileSystem files;
  EXPECT_EQ(readSideFile(files, "d/net.dat", 10).status, Status::kNone);
  EXPECT_FALSE(readSideFile(files, "d/net.dat", 10).refused());
  const std::size_t limit = 64 * 10 + (1 << 20);
  EXPECT_EQ(sideFileLimit(10), limit);
  std::string text = "3 1.5 2\n";
  text.resize(limit, ' ');
  files.files["d/net.xy"] = text;
  const SideFile read = readSideFile(files, "d/net.dat", 10);
  EXPECT_EQ(read.status, Status::kRead);
  EXPECT_EQ(read.path, "d/net.xy");
  EXPECT_EQ(read.positions.at(3).x, 1.5);
  EXPECT_EQ(readSideFile(files, "d/net.dat", 9).status, Status::kTooLarge);
  files.files["d/net.xy"] = "3 1.5 nan\n";
  const SideFile bad = readSideFile(files, "d/net.dat", 10);
  EXPECT_TRUE(bad.refused());
  EXPECT_EQ(bad.status, Status::kBadPosition);
  EXPECT_EQ(bad.line, 1);
  EXPECT_EQ(bad.field, "nan");
}

// A chain 1-2-3-4 of sections 100, 100, 300 m.
NetworkResults chain() {
  NetworkResults r;
  const int16_t lengths[] = {100, 100, 300};
  for (int16_t k = 1; k <= 3; ++k) {
    SectionResult s;
    s.start = k;
    s.end = static_cast<int16_t>(k + 1);
    s.length = lengths[k - 1];
    r.sections.push_back(s);
  }
  for (int16_t n = 1; n <= 4; ++n) r.nodes.push_back({n, 0});
  return r;
}

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(NodePositionsTest, LayoutTakesTheSectionLengthsAndKeepsGivenNodes) {
  const NetworkResults r = chain();
  const NodePositions free = layoutNodes(r, {});
  ASSERT_EQ(free.size(), 4u);
  // Stress majorization of a path: every section drawn at its own length (metres).
  EXPECT_NEAR(distance(free.at(1), free.at(2)), 100, 5);
  EXPECT_NEAR(distance(free.at(2), free.at(3)), 100, 5);
  EXPECT_NEAR(distance(free.at(3), free.at(4)), 300, 15);

  const NodePositions given = {{1, {5000, 7000}}, {4, {5500, 7000}}};
  const NodePositions around = layoutNodes(r, given);
  EXPECT_EQ(around.at(1).x, 5000);
  EXPECT_EQ(around.at(4).x, 5500);
  EXPECT_EQ(around.at(4).y, 7000);
  for (int16_t n : {2, 3}) {
    EXPECT_TRUE(std::isfinite(around.at(n).x) && std::isfinite(around.at(n).y));
    EXPECT_LT(distance(around.at(n), {5250, 7000}), 600) << n;  // laid out between them
  }
  // A side file of every node (and of one that is not in the network) is the answer itself.
  const NodePositions all = {{1, {0, 0}}, {2, {1, 0}}, {3, {2, 0}}, {4, {3, 0}}, {9, {50, 50}}};
  const NodePositions drawn = layoutNodes(r, all);
  EXPECT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn.at(3).x, 2);
}

TEST(NodePositionsTest, ALargeNetworkIsLaidOutToo) {
  // A ladder of 2 x 400 nodes: beyond what stress majorization settles within a second.
  NetworkResults r;
  const auto section = [&](int a, int b) {
    SectionResult s;
    s.start = static_cast<int16_t>(a);
    s.end = static_cast<int16_t>(b);
    s.length = 100;
    r.sections.push_back(s);
  };
  constexpr int kRungs = 400;
  for (int k = 1; k <= kRungs; ++k) {
    r.nodes.push_back({static_cast<int16_t>(k), 0});
    r.nodes.push_back({static_cast<int16_t>(k + kRungs), 0});
    section(k, k + kRungs);
    if (k > 1) section(k - 1, k), section(k - 1 + kRungs, k + kRungs);
  }
  const NodePositions p = layoutNodes(r, {});
  ASSERT_EQ(p.size(), r.nodes.size());
  for (const SectionResult& s : r.sections) {
    const double d = distance(p.at(s.start), p.at(s.end));
    EXPECT_TRUE(std::isfinite(d) && d > 0) << s.start << "-" << s.end;
  }
}

// A layout of many nodes says so on the sweep watch, and wipes its line when done.
TEST(NodePositionsTest, ALongLayoutShowsItsProgressLine) {
  struct Watch : SweepWatch {
    std::vector<std::string> shown;
    double seconds() override { return 0; }
    void show(std::string_view utf8) override { shown.emplace_back(utf8); }
  } watch;
  constexpr int kNodes = 6000;
  NetworkResults r;
  for (int n = 1; n <= kNodes; ++n) {
    r.nodes.push_back({n, 0});
    if (n == 1) continue;
    SectionResult s;
    s.start = n - 1;
    s.end = n;
    s.length = 100;
    r.sections.push_back(s);
  }
  setSweepWatch(&watch);
  const NodePositions p = layoutNodes(r, {});
  setSweepWatch(nullptr);
  EXPECT_EQ(p.size(), static_cast<std::size_t>(kNodes));
  const std::string line = "Схема сети: размещение 6000 узлов ...";
  ASSERT_EQ(watch.shown.size(), 2u);
  EXPECT_EQ(watch.shown[0], "\r" + line);
  // As many blanks as the line has characters (37), between two carriage returns.
  EXPECT_EQ(watch.shown[1], "\r" + std::string(37, ' ') + "\r");
}

}  // namespace
}  // namespace netcalc
