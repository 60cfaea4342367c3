// The map layers: the side file's coordinate-system line, the GeoJSON in the side file's own
// coordinates (what every build writes when no system is named), and the refusal without a
// side file.
#include "calc/results/map_layers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calc/driver/options.h"
#include "calc/results/result_files.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

// Two sections 1-2 and 2-3 (the second against its flow), node 3 lowest, node 1 supplied.
NetworkResults twoSections() {
  NetworkResults r;
  SectionResult a;
  a.start = 1, a.end = 2, a.length = 120, a.flow = 69.9f, a.startPressure = 300,
  a.endPressure = 216.6f, a.pipe = 2, a.outerDiameter = 76, a.wall = 3, a.flag = 2;
  SectionResult b;
  // The two pressures belong to the start and end nodes, not to the gas direction: 150.25 is node
  // 3 and 216.6 is node 2, as in the node list below. With forward false the gas runs from 2 to 3.
  b.start = 3, b.end = 2, b.length = 80, b.flow = 0.1f, b.forward = false,
  b.startPressure = 150.25f, b.endPressure = 216.6f, b.pipe = 1, b.outerDiameter = 57, b.wall = 3,
  b.flag = 0;
  // The order matters to the tests: they find features by index, sections first in this order,
  // then the nodes.
  r.sections = {a, b};
  r.nodes = {{1, 300}, {2, 216.6f}, {3, 150.25f}};
  r.sources = {{1, 300, 70}};
  r.lowest = {3, 150.25f, 147};
  return r;
}

TEST(MapLayersTest, TheSideFileNamesItsSystemOnALineThePositionsReaderPassesOver) {
  // The texts vary what the line may look like: CRLF or LF ends, a comment line before it, a
  // leading space, a tab as separator, a blank before the line end, and a definition with commas
  // and quotes. Without the line the system is an empty string.
  const struct {
    const char* text;
    const char* crs;
  } cases[] = {
      {"crs EPSG:32637\r\n1 500000 6200000\r\n2 500120 6200000\r\n", "EPSG:32637"},
      {"# exported\n crs\tPROJCRS[\"x\",BASEGEOGCRS[\"y\"]] \r\n1 500000 6200000\n"
       "2 500120 6200000\n",
       "PROJCRS[\"x\",BASEGEOGCRS[\"y\"]]"},
      {"1 500000 6200000\n2 500120 6200000\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positionsCrs(c.text), c.crs) << c.text;
    const NodePositions p = parseNodePositions(c.text).positions;
    // Exactly two positions shows that neither the crs line nor the # line was taken for a node.
    ASSERT_EQ(p.size(), 2u) << c.text;
    EXPECT_EQ(p.at(2).x, 500120);
    EXPECT_EQ(p.at(2).y, 6200000);
  }
}

TEST(MapLayersTest, GeoJsonInTheSideFilesOwnCoordinates) {
  // Node 3 has no position: section 2 and node 3 are left off the map.
  const NodePositions at = {{1, {10.5, 20}}, {2, {130.5, 20}}};
  const nlohmann::json doc = nlohmann::json::parse(mapGeoJson(twoSections(), at, ""));
  EXPECT_EQ(doc["type"], "FeatureCollection");
  EXPECT_TRUE(doc["note"].is_string());
  EXPECT_FALSE(doc.contains("crs"));
  // One section and two nodes: a section needs both its ends placed, a node only itself.
  ASSERT_EQ(doc["features"].size(), 3u);
  const nlohmann::json& s = doc["features"][0];
  EXPECT_EQ(s["geometry"]["type"], "LineString");
  EXPECT_EQ(s["geometry"]["coordinates"], nlohmann::json::parse("[[10.5,20.0],[130.5,20.0]]"));
  // The results hold floats, and 69.9f widened to double is not 69.9. Equality with the parsed
  // text therefore holds only if the float is written by its short decimal form.
  const nlohmann::json expected = nlohmann::json::parse(
      R"({"index":1,"start":1,"end":2,"length_m":120,"flow_m3h":69.9,"from":1,"to":2,
          "pressure_from":300.0,"pressure_to":216.6,"pipe_number":2,"outer_mm":76.0,
          "wall_mm":3.0,"flag":2,"layer":"sections"})");
  EXPECT_EQ(s["properties"], expected);
  EXPECT_EQ(doc["features"][1]["properties"],
            nlohmann::json::parse(
                R"({"node":1,"pressure":300.0,"lowest":false,"source":true,"layer":"nodes"})"));
  EXPECT_EQ(doc["features"][2]["geometry"]["coordinates"], nlohmann::json::parse("[130.5,20.0]"));
  EXPECT_EQ(doc["features"][2]["properties"]["source"], false);

  // With every node placed the second section runs from its start, node 3, and flows 2 -> 3.
  const NodePositions all = {{1, {10.5, 20}}, {2, {130.5, 20}}, {3, {130.5, 100}}};
  // Now there are five features: the sections at 0 and 1, nodes 1 to 3 at 2 to 4, so index 4 below
  // is node 3, the lowest.
  const nlohmann::json full = nlohmann::json::parse(mapGeoJson(twoSections(), all, ""));
  const nlohmann::json& second = full["features"][1]["properties"];
  EXPECT_EQ(second["from"], 2);
  EXPECT_EQ(second["to"], 3);
  EXPECT_EQ(second["flow_m3h"], 0.1);
  EXPECT_EQ(second["pressure_from"], 216.6);
  EXPECT_EQ(full["features"][4]["properties"]["lowest"], true);
}

// The collection written feature by feature has the form it had when each feature was
// dumped whole: the collection's members on the first line, then one feature a line.
TEST(MapLayersTest, GeoJsonHasOneFeatureALineEachItsDocumentDumpedWhole) {
  using OrderedJson = nlohmann::ordered_json;
  // Node 3's coordinates force exponents, both tiny and huge, so number formatting is compared as
  // well.
  const NodePositions all = {{1, {10.5, 20}}, {2, {130.5, 20}}, {3, {1e-7, -1e300}}};
  for (const std::string crs : {"", "EPSG:999999", "PROJCRS[\"x\"]"}) {
    SCOPED_TRACE(crs);
    const std::string text = mapGeoJson(twoSections(), all, crs);
    ASSERT_TRUE(text.ends_with("\n]}\n"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 7u);  // the head, 2 sections, 3 nodes, the end
    const std::string tail = ",\"features\":[";
    ASSERT_TRUE(lines[0].ends_with(tail));
    // Cutting off the features member and closing the brace leaves a document of its own. Ordered
    // JSON keeps the members in written order, so parsing and dumping it must return the same
    // bytes.
    const std::string head = lines[0].substr(0, lines[0].size() - tail.size()) + "}";
    EXPECT_EQ(head, OrderedJson::parse(head).dump());
    for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
      std::string feature = lines[k];
      if (k + 2 < lines.size()) {
        ASSERT_TRUE(feature.ends_with(","));
        feature.pop_back();
      }
      EXPECT_EQ(feature, OrderedJson::parse(feature).dump());
    }
    EXPECT_EQ(lines.back(), "]}");
  }
  // With no features the array is still opened and closed on separate lines.
  EXPECT_EQ(mapGeoJson(NetworkResults{}, {}, ""),
            "{\"type\":\"FeatureCollection\",\"note\":\"the network's own coordinates: NAME.xy "
            "names no coordinate system\",\"features\":[\n]}\n");
}

TEST(MapLayersTest, NoMapLayerWithoutTheSideFile) {
  testing::MemoryFileSystem files;
  ResultFiles asked;
  const CommandLine line = parseCommandLine({"--geojson", "--gpkg=map.gpkg", "net"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun);
  EXPECT_EQ(line.results.fixedNameOption(), "--gpkg=map.gpkg");
  EXPECT_EQ(parseCommandLine({"--gpkg"}).action, CommandLine::Action::kUsageError);
  // Filled by hand with GeoJSON alone; the options parsed above are not passed on.
  asked.geojson = true;
  const std::vector<ResultFileFailure> failed =
      writeResultFiles(files, twoSections(), asked, "w/net.dat", "w/net.out");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].kind, ResultFileFailure::Kind::kNoPositions);
  EXPECT_EQ(failed[0].path, "w/net.xy");
  // The refusal comes back as a failure naming the absent side file, and nothing has been written.
  EXPECT_TRUE(files.files.empty());

  files.files["w/net.xy"] = "1 0 0\r\n2 120 0\r\n3 120 80\r\n";
  EXPECT_TRUE(writeResultFiles(files, twoSections(), asked, "w/net.dat", "w/net.out").empty());
  // This side file has no crs line, so the expected text is built with an empty system.
  EXPECT_EQ(
      files.files.at("w/net.geojson"),
      mapGeoJson(twoSections(), parseNodePositions(files.files.at("w/net.xy")).positions, ""));
}

}  // namespace
}  // namespace netcalc
