#include "calc/results/result_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "calc/driver/options.h"
#include "calc/host/dos_text.h"
#include "calc/host/pending_files.h"
#include "calc/results/csv_output.h"
#include "calc/results/json_output.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::MemoryFileSystem;
// Reals read as float, the width they were written from.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

// Floats whose shortest forms are awkward: many digits, tiny, huge, negative, a power of 2
// beyond the integers a float holds exactly.
constexpr float kAwkward[] = {0.1f,     123456.7f,  1e-6f,
                              3.4e38f,  -0.25f,     16777217.0f,
                              1.0f / 3, 269.01718f, std::numeric_limits<float>::denorm_min()};

NetworkResults awkwardResults() {
  NetworkResults r;
  const std::string header[] = {"Горгаз\n",    "Иванов И.И.\n", "Д-17\n",  "Квартал 5\n",
                                "с/д (в/д)\n", "1\n",           "12.03.94"};
  for (int i = 0; i < kHeaderLineCount; ++i) r.headerLines[i] = utf8ToCp866(header[i]);
  r.calcCode = 12;
  r.mediumHigh = true;
  r.minPressure = 1.5f;
  int16_t node = 10;
  for (float value : kAwkward) {
    SectionResult s;
    s.start = node;
    s.end = static_cast<int16_t>(node + 1);
    s.length = 100;
    s.flow = std::fabs(value);
    s.forward = value >= 0;
    s.startPressure = value;
    s.endPressure = value / 2;
    s.pipe = 3;
    s.outerDiameter = 89;
    s.wall = value;
    s.flag = kProspective;
    r.sections.push_back(s);
    r.nodes.push_back({node, value});
    ++node;
  }
  r.nodes.push_back({node, 0});  // the end of the last section
  r.sources.push_back({10, 2.5f, 0.1f});
  r.totalFlow = 1.0f / 3;
  r.lowest = {12, 1e-6f, 1.47f};
  MetalRow row{3, 89, 3, {}};
  for (int v = 0; v < kMetalValues; ++v) row.values[v] = kAwkward[v % std::size(kAwkward)];
  r.metal.rows.push_back(row);
  r.metal.totals = row.values;
  r.figures = {4, 6, 19, 0.93605f, {{"read", 1.5e-4}, {"refine", 0.25}}};
  return r;
}

bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(ResultFilesTest, JsonReadsBackAsTheSameFloats) {
  const NetworkResults r = awkwardResults();
  const FloatJson doc = FloatJson::parse(resultsJson(r, "data/net.dat"));
  const FloatJson& network = doc["network"];
  EXPECT_EQ(network["data_file"], "data/net.dat");
  EXPECT_EQ(network["header"][0], "Горгаз");    // UTF-8, without its line end
  EXPECT_EQ(network["header"][6], "12.03.94");  // a line that had none
  EXPECT_EQ(network["calculation"], "design");
  EXPECT_EQ(network["code"], 12);
  EXPECT_EQ(network["variant"], 2);
  EXPECT_EQ(network["pressure_class"], "medium_high");
  EXPECT_EQ(network["pressure_unit"], "kgf/cm2");
  ASSERT_EQ(doc["sections"].size(), r.sections.size());
  for (std::size_t k = 0; k < r.sections.size(); ++k) {
    SCOPED_TRACE(k);
    const SectionResult& s = r.sections[k];
    const FloatJson& j = doc["sections"][k];
    EXPECT_EQ(j["index"], k + 1);
    EXPECT_EQ(j["from"].get<int>(), s.from());
    EXPECT_EQ(j["to"].get<int>(), s.to());
    EXPECT_TRUE(same(j["flow_m3h"].get<float>(), s.flow));
    EXPECT_TRUE(same(j["pressure_from"].get<float>(), s.pressureFrom()));
    EXPECT_TRUE(same(j["pressure_to"].get<float>(), s.pressureTo()));
    EXPECT_TRUE(same(j["pipe"]["wall_mm"].get<float>(), s.wall));
    EXPECT_EQ(j["flag"], kProspective);
    EXPECT_TRUE(same(doc["nodes"][k]["pressure"].get<float>(), r.nodes[k].pressure));
  }
  // A negative value runs against the record: from and to exchanged.
  EXPECT_EQ(doc["sections"][4]["from"], 15);
  EXPECT_TRUE(same(doc["total_flow_m3h"].get<float>(), r.totalFlow));
  EXPECT_TRUE(same(doc["lowest"]["pressure"].get<float>(), 1e-6f));
  EXPECT_TRUE(same(doc["metal"]["rows"][0]["designed_kept_km"].get<float>(), kAwkward[8]));
  EXPECT_TRUE(same(doc["metal"]["totals"]["annulled_t"].get<float>(), kAwkward[7]));
  EXPECT_EQ(doc["figures"]["balancing_sweeps"], 19);
  EXPECT_TRUE(same(doc["figures"]["phase_seconds"]["refine"].get<float>(), 0.25f));

  // Shortest forms, not the 17 digits of the float widened to double.
  const std::string text = resultsJson(r, "net.dat");
  EXPECT_NE(text.find("\"flow_m3h\": 0.1,"), std::string::npos);
  EXPECT_NE(text.find("\"flow_m3h\": 123456.7,"), std::string::npos);
}

// The document written as it goes is the one nlohmann::json dumps when built whole, keys in
// the order written and reals as float: indented by two, ": " and ",\n" between members,
// "[]" and "{}" for what is empty, a final line end.
TEST(ResultFilesTest, JsonIsItsDocumentDumpedWhole) {
  using OrderedFloatJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string,
                                                bool, std::int64_t, std::uint64_t, float>;
  NetworkResults verified = awkwardResults();
  SteadyStateCheck check;
  check.lowestNode = 12;
  check.lowestPressure = 1.4699999999;
  check.target = 1.47;
  check.meetsTarget = false;
  check.flowDeviationSection = 3;
  check.flowDeviation = 1e-9;
  check.flowDeviationPercent = 0.5;
  check.reversed = {2, 7};
  check.reversedLeftOut = 1;
  check.pressureDeviation = 0.125;
  check.iterations = 6;
  verified.steadyState = check;
  NetworkResults reversedNone = verified;
  reversedNone.steadyState->reversed.clear();
  for (const NetworkResults& r : {awkwardResults(), verified, reversedNone, NetworkResults{}}) {
    const std::string text = resultsJson(r, "\xA0\xAF.dat");
    const OrderedFloatJson doc = OrderedFloatJson::parse(text);
    EXPECT_EQ(text, doc.dump(2, ' ', false, OrderedFloatJson::error_handler_t::replace) + "\n");
    EXPECT_EQ(doc.contains("steady_state"), r.steadyState.has_value());
  }
  // Keys in the order of the whole document, and "[]" for a network without sections.
  const std::string empty = resultsJson(NetworkResults{}, "n.dat");
  EXPECT_TRUE(
      empty.starts_with("{\n  \"program\": \"netcalc 1.3\",\n  \"schema_version\": 2,\n"
                        "  \"network\": {\n    \"data_file\": \"n.dat\",\n"))
      << empty.substr(0, 200);
  EXPECT_NE(empty.find("\n  \"sections\": [],\n  \"nodes\": [],\n  \"sources\": [],\n"
                       "  \"total_flow_m3h\": 0.0,\n"),
            std::string::npos);
  EXPECT_NE(empty.find("\"phase_seconds\": {}\n  }\n}\n"), std::string::npos);
  // A phase timed twice keeps its first place and takes its last time.
  NetworkResults twice;
  twice.figures.phaseTimes = {{"read", 1}, {"refine", 2}, {"read", 3}};
  EXPECT_NE(resultsJson(twice, "n.dat")
                .find("\"phase_seconds\": {\n      \"read\": 3.0,\n      \"refine\": 2.0\n    }"),
            std::string::npos);
}

// The rows go into the replacement file as they are made: until the run's files are put in
// place the old file keeps its bytes, and a file that could not be finished leaves it so.
TEST(ResultFilesTest, StreamedFilesReplaceOldOnesOnlyWhenPutInPlace) {
  MemoryFileSystem files;
  files.files = {
      {"res.json", "old json"}, {"t.sections.csv", "old sections"}, {"t.nodes.csv", "old nodes"}};
  files.fullDisk.insert("t.nodes.csv");
  ResultFiles asked;
  asked.json = true;
  asked.csvPrefix = "t";
  const NetworkResults r = awkwardResults();
  PendingFiles pending;
  const std::vector<ResultFileFailure> failed =
      writeResultFiles(files, r, asked, "net.dat", "res.lst", &pending);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].kind, ResultFileFailure::Kind::kCannotWrite);
  EXPECT_EQ(files.files.at("res.json"), "old json");
  EXPECT_EQ(files.files.at("t.sections.csv"), "old sections");
  EXPECT_TRUE(pending.commitAll().empty());
  EXPECT_EQ(files.files.at("res.json"), resultsJson(r, "net.dat"));
  EXPECT_EQ(files.files.at("t.sections.csv"), sectionsCsv(r));
  EXPECT_EQ(files.files.at("t.nodes.csv"), "old nodes");
}

TEST(ResultFilesTest, ANameThatIsNotUtf8IsWrittenWithItsBadBytesReplaced) {
  const std::string text = resultsJson(awkwardResults(), "\xA0\xAF.dat");  // CP866 "ап"
  EXPECT_TRUE(FloatJson::accept(text));
}

// Control bytes of a header line reach the JSON as U+FFFD, like those of the HTML.
TEST(ResultFilesTest, ControlBytesInAHeaderLineBecomeReplacementCharacters) {
  NetworkResults r = awkwardResults();
  r.headerLines[2] = "D-17\x1b[2J\x07\n";
  const std::string text = resultsJson(r, "n\x01.dat");
  EXPECT_NE(text.find("\"D-17\uFFFD[2J\uFFFD\""), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("\"data_file\": \"n\uFFFD.dat\""), std::string::npos);
  EXPECT_EQ(text.find("\\u00"), std::string::npos);
}

TEST(ResultFilesTest, CsvHoldsTheSameShortestValues) {
  const NetworkResults r = awkwardResults();
  for (float value : kAwkward) {
    const std::string text = shortestFloat(value);
    EXPECT_TRUE(same(std::strtof(text.c_str(), nullptr), value)) << text;
    EXPECT_EQ(text.find(','), std::string::npos);
  }
  EXPECT_EQ(shortestFloat(0.1f), "0.1");
  EXPECT_EQ(shortestFloat(300.0f), "300");
  const std::string sections = sectionsCsv(r);
  EXPECT_TRUE(sections.starts_with(
      "index,start,end,length_m,flow_m3h,from,to,pressure_from_kgf_cm2,pressure_to_kgf_cm2,"
      "pipe_number,"
      "outer_mm,wall_mm,flag\r\n"
      "1,10,11,100,0.1,10,11,0.1,0.05,3,89,0.1,10\r\n"))
      << sections;
  // The negative value of row 5: flow from 15 to 14, pressures in that order.
  EXPECT_NE(sections.find("\r\n5,14,15,100,0.25,15,14,-0.125,-0.25,3,89,-0.25,10\r\n"),
            std::string::npos);
  EXPECT_TRUE(nodesCsv(r).starts_with("node,pressure_kgf_cm2\r\n10,0.1\r\n11,123456.7\r\n"));
  // Low pressure (this fixture is medium pressure): the headings name kgf/m2.
  NetworkResults low = r;
  low.mediumHigh = false;
  EXPECT_NE(sectionsCsv(low).find(",pressure_from_kgf_m2,pressure_to_kgf_m2,"), std::string::npos);
  EXPECT_TRUE(nodesCsv(low).starts_with("node,pressure_kgf_m2\r\n"));
}

TEST(ResultFilesTest, OptionsAndNames) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool json = false;
    std::string jsonPath = "", csvPrefix = "";
    bool svg = false;
    std::string svgPath = "", htmlPath = "";
  };
  const Case cases[] = {
      {{"--json", "net"}, true, true, "", "", false, "", ""},
      {{"--json=r/x.json", "net"}, true, true, "r/x.json", "", false, "", ""},
      {{"--csv=t/net", "--svg", "--html=p.html", "net"},
       true,
       false,
       "",
       "t/net",
       true,
       "",
       "p.html"},
      {{"--svg=s.svg", "net"}, true, false, "", "", true, "s.svg", ""},
      {{"--json", "--svg", "a", "b"}, true, true, "", "", true, "", ""},
      {{"--json=", "net"}, false},
      {{"--jsonx", "net"}, false},
      {{"--csv"}, false},
      {{"--html"}, false},
      // A required value may follow after a blank, whatever it looks like.
      {{"--csv", "t/net", "--html", "p.html", "net"},
       true,
       false,
       "",
       "t/net",
       false,
       "",
       "p.html"},
      {{"--json=x.json", "a", "b"}, false},  // both would write x.json
      {{"--csv=t", "D:", "a", "b"}, false},
      {{"--csv=t", "D:", "a"}, true, false, "", "t", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action == CommandLine::Action::kRun, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(line.results.json, c.json);
    EXPECT_EQ(line.results.jsonPath, c.jsonPath);
    EXPECT_EQ(line.results.csvPrefix, c.csvPrefix);
    EXPECT_EQ(line.results.svg, c.svg);
    EXPECT_EQ(line.results.svgPath, c.svgPath);
    EXPECT_EQ(line.results.htmlPath, c.htmlPath);
  }
  std::ostringstream out, errors;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"--json=x", "a", "b"}), out, errors, HelpPlaces{}),
            2);
  EXPECT_TRUE(errors.str().starts_with(
      "Параметр '--json=x' называет один файл, а файлов с данными несколько\n"));

  EXPECT_EQ(withExtension("net.out", ".json"), "net.json");
  EXPECT_EQ(withExtension("a.b.out", ".svg"), "a.b.svg");
  EXPECT_EQ(withExtension("work.v2/net", ".json"), "work.v2/net.json");
  EXPECT_EQ(withExtension("res", ".json"), "res.json");
}

TEST(ResultFilesTest, EveryFileAskedForIsWrittenAndFailuresAreNamed) {
  MemoryFileSystem files;
  files.unwritable["t.sections.csv"] = true;
  ResultFiles asked;
  asked.json = true;
  asked.csvPrefix = "t";
  const NetworkResults r = awkwardResults();
  files.fullDisk.insert("t.nodes.csv");
  const std::vector<ResultFileFailure> failed =
      writeResultFiles(files, r, asked, "net.dat", "res.lst");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].path, "t.sections.csv");
  EXPECT_EQ(failed[0].kind, ResultFileFailure::Kind::kCannotCreate);
  EXPECT_EQ(failed[1].path, "t.nodes.csv");
  EXPECT_EQ(failed[1].kind, ResultFileFailure::Kind::kCannotWrite);
  EXPECT_EQ(failed[1].error, std::errc::no_space_on_device);
  EXPECT_FALSE(files.files.count("t.nodes.csv"));  // nothing short left behind
  EXPECT_EQ(files.files.at("res.json"), resultsJson(r, "net.dat"));

  // A data file named like a result file is never written over.
  files.files.clear();
  files.files["net.json"] = "data";
  ResultFiles svgToo;
  svgToo.json = svgToo.svg = true;
  EXPECT_TRUE(writeResultFiles(files, r, svgToo, "net.json", "net.out").empty());
  EXPECT_EQ(files.files.at("net.json"), "data");
  EXPECT_TRUE(files.files.count("net.out.json") && files.files.count("net.svg"));
  ResultFiles named;
  named.json = true;
  named.jsonPath = "net.json";
  const std::vector<ResultFileFailure> refused =
      writeResultFiles(files, r, named, "net.json", "net.out");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].kind, ResultFileFailure::Kind::kIsDataFile);
  EXPECT_EQ(files.files.at("net.json"), "data");
}

}  // namespace
}  // namespace netcalc
