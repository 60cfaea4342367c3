// netimport's data file beside netin's: the same network, once as netin holds it after the
// screens and once drawn as layers, must give the same bytes through netin's writer; and the
// writer must write networks beyond netin's tables whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "entry/screen/cp866.h"
#include "entry/writer/data_file.h"
#include "import/import_run.h"
#include "tests/entry/fake_files.h"

namespace netimport {
namespace {

namespace fs = std::filesystem;

// netin's files in memory: what the import writes, by path.
using MemoryFiles = netin::testing::FakeFiles;

class NetinBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("netimport-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path folder_;
};

// GeoJSON without "crs" is WGS 84 (RFC 7946), so every layer here names its system.
// Three pipes in a projected system (EPSG:3857 is enough for a drawing): 1-2 120 m existing
// 76 mm with a path load of 12.5, 2-3 80 m new 57 mm, 2-4 45 m new 57 mm with 0.5.
constexpr char kPipes[] = R"({"type":"FeatureCollection",
 "crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}},
 "features":[
 {"type":"Feature","id":1,"properties":{"d":76,"q":12.5,"old":1},
  "geometry":{"type":"LineString","coordinates":[[0,0],[120,0]]}},
 {"type":"Feature","id":2,"properties":{"d":57,"q":0,"old":0},
  "geometry":{"type":"LineString","coordinates":[[120,0],[160,0],[200,0]]}},
 {"type":"Feature","id":3,"properties":{"d":57,"q":0.5,"old":0},
  "geometry":{"type":"LineString","coordinates":[[120,0],[120,45]]}}]})";
constexpr char kSources[] = R"({"type":"FeatureCollection",
 "crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}},"features":[
 {"type":"Feature","properties":{"pressure":300,"limit":600},
  "geometry":{"type":"Point","coordinates":[0,0]}}]})";
constexpr char kConsumers[] = R"({"type":"FeatureCollection",
 "crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}},"features":[
 {"type":"Feature","properties":{"load":20},"geometry":{"type":"Point","coordinates":[200,0]}}]})";

// The same network as netin's screens leave it: form fields led by a blank, the default gas.
netin::NetworkEntry typedEntry() {
  netin::NetworkEntry e;
  e.formText[netin::kCustomerField] = netin::toCp866(" Горгаз");
  e.formText[netin::kRepresentativeField] = " ";
  e.formText[netin::kObjectCodeField] = " 12/7";
  e.formText[netin::kObjectNameField] = " ";
  e.formText[netin::kDateField] = " 30.12.2026";
  e.networkKindText = netin::toCp866("н/д");
  e.districtCount = 1;
  e.sectionCount = 3;
  e.calcVariant = 0;
  e.gasDensity = 0.73f;
  e.gasViscosity = 0.0000145f;
  e.localLossFactor = 1.1f;
  e.minPressure = 0;
  e.sourceCount = 1;
  e.consumerCount = 1;
  e.pipeSizeCount = 3;
  const float sections[3][6] = {
      {1, 2, 12.5f, 120, 2, 2}, {2, 3, 0, 80, 1, 1}, {2, 4, .5f, 45, 1, 1}};
  for (int s = 1; s <= 3; ++s) {
    e.sectionStart[s] = sections[s - 1][0];
    e.sectionEnd[s] = sections[s - 1][1];
    e.loadValue[s] = sections[s - 1][2];
    e.sectionLength[s] = sections[s - 1][3];
    e.givenPipe[s] = sections[s - 1][4];
    e.diameterFlag[s] = sections[s - 1][5];
  }
  e.sourceNode[1] = 1, e.sourcePressure[1] = 300, e.sourceFlowLimit[1] = 600;
  e.consumerNode[1] = 3, e.consumerFlow[1] = 20;
  e.pipeOuterDiameter[1] = 57, e.pipeWall[1] = 3;
  e.pipeOuterDiameter[2] = 76, e.pipeWall[2] = 3;
  e.pipeOuterDiameter[3] = 89, e.pipeWall[3] = 3;
  return e;
}

TEST_F(NetinBytesTest, ACheckDrawnAsLayersIsTheFileNetinWrites) {
  ImportOptions o;
  o.source = write("pipes.geojson", kPipes);
  o.sourcesLayer = write("sources.geojson", kSources);
  o.consumersLayer = write("consumers.geojson", kConsumers);
  o.output = "net";
  o.diameterField = "d";
  o.loadField = "q";
  o.existingField = "old";
  o.pipes = "57x3,76x3,89x3";
  o.customer = "Горгаз";
  o.objectCode = "12/7";
  o.date = "30.12.2026";
  MemoryFiles files;
  std::ostringstream out, errors;
  ASSERT_EQ(runImport(o, out, errors, files), 0) << errors.str();
  const std::string netin = netin::dataFileBytes(typedEntry());
  EXPECT_EQ(files.files["net.dat"], netin);
  EXPECT_EQ(files.files["net.xy"], "crs EPSG:3857\r\n1 0 0\r\n2 120 0\r\n3 200 0\r\n4 120 45\r\n");

  // Everything but the sections from that file, the node numbers from a point layer: the
  // same bytes again.
  ImportOptions like;
  like.source = o.source;
  like.output = "again.dat";
  like.diameterField = "d";
  like.loadField = "q";
  like.existingField = "old";
  like.like = write("base.dat", netin);
  like.nodesLayer = write("nodes.geojson", R"({"type":"FeatureCollection",
 "crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::3857"}},"features":[
    {"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":[0,0]}},
    {"type":"Feature","properties":{"n":2},"geometry":{"type":"Point","coordinates":[120,0]}},
    {"type":"Feature","properties":{"n":3},"geometry":{"type":"Point","coordinates":[200,0]}},
    {"type":"Feature","properties":{"n":4},"geometry":{"type":"Point","coordinates":[120,45]}}]})");
  like.nodeIdField = "n";
  ASSERT_EQ(runImport(like, out, errors, files), 0) << errors.str();
  EXPECT_EQ(files.files["again.dat"], netin);

  // A supply point of the base file at a node the layer lacks is refused.
  std::string elsewhere = netin;
  const std::size_t source = elsewhere.find("\r\n 1  300  600 \r\n");
  ASSERT_NE(source, std::string::npos);
  elsewhere.replace(source, 17, "\r\n 9  300  600 \r\n");
  like.like = write("elsewhere.dat", elsewhere);
  like.output = "elsewhere.dat.out";
  errors.str("");
  EXPECT_EQ(runImport(like, out, errors, files), kStatusFault);
  EXPECT_NE(errors.str().find("Источник питания '" + like.like + "': узла 9 нет в слое"),
            std::string::npos)
      << errors.str();
  EXPECT_EQ(files.files.count("elsewhere.dat.out.dat"), 0u);

  // Without node numbers a base file's supply points could stand anywhere: refused.
  like.nodesLayer.clear();
  like.nodeIdField.clear();
  like.output = "third.dat";
  EXPECT_EQ(runImport(like, out, errors, files), kStatusUsage);
  EXPECT_EQ(files.files.count("third.dat"), 0u);
}

TEST_F(NetinBytesTest, ADesignHoldsTheExistingPipesAndSizesTheNewOnes) {
  ImportOptions o;
  o.source = write("pipes.geojson", kPipes);
  o.sourcesLayer = write("sources.geojson", kSources);
  o.output = "design.dat";
  o.diameterField = "d";
  o.existingField = "old";
  o.lengthField = "len";
  o.pipes = "57x3,76x3,89x3";
  o.minPressure = 150;
  MemoryFiles files;
  std::ostringstream out, errors;
  // The length field is not in the layer.
  EXPECT_EQ(runImport(o, out, errors, files), kStatusFault);
  EXPECT_NE(errors.str().find("нет поля 'len'"), std::string::npos) << errors.str();
  o.lengthField.clear();
  ASSERT_EQ(runImport(o, out, errors, files), 0) << errors.str();
  const std::string sections =
      " 3  0  .73  .0000145  1.1  150  1  0  1  3 \r\n"
      " 1  2  0  120  2  2 \r\n"
      " 2  3  0  80  0  0 \r\n"
      " 2  4  0  45  0  0 \r\n"
      " 1  300  600 \r\n"
      " 57  3 \r\n 76  3 \r\n 89  3 \r\n";
  const std::string& bytes = files.files["design.dat"];
  ASSERT_GE(bytes.size(), sections.size());
  EXPECT_EQ(bytes.substr(bytes.size() - sections.size()), sections);
}

TEST(DataFileRecordsTest, TablesBeyondNetinsCapacitiesAreWrittenWhole) {
  netin::DataFileRecords r;
  r.networkKindText = "x";
  r.sectionCount = 2000;
  for (int s = 1; s <= 2000; ++s) {
    r.sections.push_back({float(s), float(s + 1), 0, 10, 0, 0});
  }
  r.sources.resize(12);
  r.consumers.resize(301);
  r.consumerCount = 301;
  r.pipes.resize(40);
  const std::string bytes = netin::dataFileBytes(r);
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++lines;
  }
  // 7 header lines, the parameters, then every record of every table.
  EXPECT_EQ(lines, 7u + 1 + 2000 + 12 + 301 + 40);
  EXPECT_NE(bytes.find("\r\n 2000  2001  0  10  0  0 \r\n"), std::string::npos);
}

}  // namespace
}  // namespace netimport
