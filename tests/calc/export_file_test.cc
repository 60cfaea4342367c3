#include "calc/report/export_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "calc/host/dos_text.h"
#include "calc/input/data_text.h"
#include "calc/input/reader.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::MemoryFileSystem;

std::string withBareLineFeeds(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The results of a design whose file records got these sizes, in file order.
NetworkResults designed(std::initializer_list<int> chosen) {
  NetworkResults results;
  results.minPressure = 300;
  for (int size : chosen) {
    SectionResult section;
    section.pipe = size;
    results.sections.push_back(section);
  }
  return results;
}

// The data file as the reader takes it: the records and their spans that the copy is
// written from.
NetworkFile readBack(const MemoryFileSystem& files, const std::string& name,
                     const ReaderLimits& limits = kModelLimits) {
  return readNetworkFile(dataFileText(files.files.at(name)), limits, name);
}

// Writes the export copy of the data file `name` in files, read as the reader reads it.
ExportResult exportOf(MemoryFileSystem& files, const std::string& name,
                      const NetworkResults& results) {
  return writeExportFile(files, readBack(files, name), results, name);
}

// One section of 100 m between nodes 1 and 2, fed at node 1, with a fixed size: its record
// is written back as it stands, on a line of its own.
const std::string kOneSection =
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n1 0 .73 1 1 0 1 0 1 1\r\n1 2 5 100 1 1\r\n";
const std::string kOneSectionTrailer = "1 300 1000\r\n57 3\r\n";

TEST(ExportFileTest, SectionsGetTheirChosenSizesAndFixingFlagsAndAllElseIsCopied) {
  const std::string header =
      utf8ToCp866("Горгаз  \r\nИванов И.И.\r\nД-17/93\r\nКвартал 5\r\nн/д\r\n1\r\n12.03.94\r\n");
  // What follows the last pipe size is copied as it stands, however long its lines.
  const std::string trailer =
      "1 300 5000\r\n   57   3\r\n76 3.0\r\n89 3.5\r\n108 4\r\n" + std::string(100, '7') + "\r\n";
  const std::string data = header + "7 0 .73 0.0000145 1.1 300 1 0 1 4\r\n" +
                           "1 2 0.0000145 100 0 0\r\n"
                           "2 3 300 50 2 1\r\n"
                           "3 4 .73 75 2 2\r\n"
                           "4 5 1.1 20 3 3\r\n"
                           "5 6\r\n  120.5 10 1 4\r\n"  // a record over two lines
                           "6 7 1.45E-06 30 0 10\r\n"
                           "7 8 123456.7 40 4 11\r\n" +
                           trailer;
  // %g of the float as read: six significant digits (123456.7 as a float is 123456.703).
  const std::string expected = header + "7 0 .73 0.0000145 1.1 300 1 0 1 4\r\n" +
                               "1 2 1.45e-05 100 2 1\r\n"
                               "2 3 300 50 3 1\r\n"
                               "3 4 0.73 75 2 3\r\n"
                               "4 5 1.1 20 3 3\r\n"
                               "5 6 120.5 10 4 3\r\n"
                               "6 7 1.45e-06 30 1 11\r\n"
                               "7 8 123457 40 4 11\r\n"
                               "\r\n" +
                               trailer;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"DOS text", data},
      {"bare line feeds and a Ctrl-Z end", withBareLineFeeds(data) + "\x1A" + "9 9 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.files["net1.dat"] = c.data;
    exportOf(files, "net1.dat", designed({2, 3, 2, 3, 4, 1, 4}));
    ASSERT_TRUE(files.files.count("out.dat/net1.dat"));
    EXPECT_EQ(files.files["out.dat/net1.dat"], expected);
  }
}

TEST(ExportFileTest, ExportGoesToOutDatWithTheBaseNameOfTheDataFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\work\\net1.dat", "out.dat/net1.dat"},
      {"dir/net1.dat", "out.dat/net1.dat"},
      {"net1.dat", "out.dat/net1.dat"},
      {"a/b\\c.dat", "out.dat/c.dat"},
  };
  for (const auto& [dataFile, exportFile] : cases) EXPECT_EQ(exportPath(dataFile), exportFile);

  MemoryFileSystem files;
  files.files["D:\\work\\net1.dat"] = kOneSection + kOneSectionTrailer;
  exportOf(files, "D:\\work\\net1.dat", designed({1}));
  EXPECT_EQ(files.files.at("out.dat/net1.dat"), kOneSection + "\r\n" + kOneSectionTrailer);
}

// A copy that is not written says why on the console, and never leaves a half-written or
// emptied file behind.
TEST(ExportFileTest, CopyThatIsNotWrittenSaysWhy) {
  const std::string data = kOneSection + kOneSectionTrailer;
  const NetworkFile network = readNetworkFile(dataFileText(data), kModelLimits);
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> arrange;
    const char* dataFile;
    ExportResult::Status status;
    std::string line;
  };
  const Case cases[] = {
      {"no out.dat", [](MemoryFileSystem&) {}, "net1.dat", ExportResult::Status::kNoFolder,
       "Копия данных не записана: нет каталога out.dat\n\r"},
      {"out.dat not writable",
       [](MemoryFileSystem& f) {
         f.folders.insert("out.dat");
         f.unwritable["out.dat/net1.dat"] = true;
       },
       "net1.dat", ExportResult::Status::kFailed,
       "Копия данных 'out.dat/net1.dat' не записана: Permission denied\n\r"},
      {"disk full",
       [](MemoryFileSystem& f) {
         f.folders.insert("out.dat");
         f.fullDisk.insert("out.dat/net1.dat");
       },
       "net1.dat", ExportResult::Status::kFailed,
       "Копия данных 'out.dat/net1.dat' не записана: No space left on device\n\r"},
      {"the data file itself", [&](MemoryFileSystem& f) { f.files["out.dat/net1.dat"] = data; },
       "out.dat/net1.dat", ExportResult::Status::kIsDataFile,
       "Копия данных не записана: 'out.dat/net1.dat' - это сам файл с данными\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.foldersMatter = true;
    files.files["net1.dat"] = data;
    c.arrange(files);
    const auto before = files.files;
    const ExportResult result = writeExportFile(files, network, designed({1}), c.dataFile);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(exportConsoleLine(result), c.line);
    EXPECT_EQ(files.files, before);
  }
  // The copy is written from what the reader read: a data file gone since is not missed.
  MemoryFileSystem files;
  const ExportResult written = writeExportFile(files, network, designed({1}), "net1.dat");
  EXPECT_EQ(written.status, ExportResult::Status::kWritten);
  EXPECT_EQ(exportConsoleLine(written), "");
  EXPECT_EQ(files.files.at("out.dat/net1.dat"), kOneSection + "\r\n" + kOneSectionTrailer);
}

// The parameter record may span lines, as the reader allows: it is copied whole, and the
// section records after it are the ones rewritten. The copy reads back as the same network.
TEST(ExportFileTest, ParameterRecordOverSeveralLinesIsCopiedWhole) {
  const std::string header = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n";
  const std::string trailer = "1 300 1000\r\n57 3\r\n76 3\r\n";
  struct Case {
    const char* what;
    std::string parameters;  // as written in the file
    std::string copied;      // as the copy holds it
    std::string sections;
  };
  const Case cases[] = {
      {"two lines", "2 0 .73 0.0000145\r\n  1.1 300 1 0 1 2  \r\n",
       "2 0 .73 0.0000145\r\n  1.1 300 1 0 1 2  \r\n", "1 2 5 100 0 0\r\n2 3 5 50 1 2\r\n"},
      {"one field a line", "2\r\n0\r\n.73\r\n0.0000145\r\n1.1\r\n300\r\n1\r\n0\r\n1\r\n2\r\n",
       "2\r\n0\r\n.73\r\n0.0000145\r\n1.1\r\n300\r\n1\r\n0\r\n1\r\n2\r\n",
       "1 2 5 100 0 0\r\n2 3 5 50 1 2\r\n"},
      {"first section on the same line", "2 0 .73 0.0000145 1.1 300 1 0 1 2 ",
       "2 0 .73 0.0000145 1.1 300 1 0 1 2\r\n", "1 2 5 100 0 0\r\n2 3 5 50 1 2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.files["net.dat"] = header + c.parameters + c.sections + trailer;
    exportOf(files, "net.dat", designed({2, 1}));
    EXPECT_EQ(files.files.at("out.dat/net.dat"),
              header + c.copied + "1 2 5 100 2 1\r\n2 3 5 50 1 3\r\n\r\n" + trailer);
  }
}

// A UTF-8 data file is read as its CP866 twin, so its copy is the twin's copy.
TEST(ExportFileTest, Utf8DataFileGivesTheCopyOfItsCp866Twin) {
  const std::string utf8 =
      "Горгаз\r\nИванов\r\nД-1\r\nКвартал\r\nн/д\r\n1\r\n01.02.94\r\n"
      "1 0 .73 0.0000145 1.1 300 1 0 1 1\r\n1 2 5 100 0 0\r\n1 300 1000\r\n57 3\r\n";
  MemoryFileSystem files;
  files.files["u.dat"] = "\xEF\xBB\xBF" + utf8;
  files.files["c.dat"] = utf8ToCp866(utf8);
  exportOf(files, "u.dat", designed({1}));
  exportOf(files, "c.dat", designed({1}));
  EXPECT_EQ(files.files.at("out.dat/u.dat"), files.files.at("out.dat/c.dat"));
  EXPECT_NE(files.files.at("out.dat/c.dat").find("1 2 5 100 1 1\r\n"), std::string::npos);
}

TEST(ExportFileTest, DistrictNumbersAreReadWhereTheFileCarriesThem) {
  struct Case {
    const char* name;
    int code, districtCount;
    bool districts;
  };
  // The file's own code decides, not the variant 3 that graph analysis makes of every
  // medium/high-pressure network.
  const Case cases[] = {
      {"code 1, three districts", 1, 3, true},
      {"code 2, one district", 2, 1, false},
      {"code 11, three districts", 11, 3, true},
      {"code 12, two districts", 12, 2, true},
      {"code 12, one district", 12, 1, false},
      {"code 10, district count 5 ignored", 10, 5, false},
      {"code 0, district count 5 ignored", 0, 5, false},
      {"code 3, district count 2 ignored", 3, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int variant = c.code % 10;
    // Variant 3 makes a consumer of every section's load; variants 1 and 2 read a load for
    // every district.
    const std::string header =
        formatText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n3 %d .73 0.0000145 1.1 3 1 %d %d 2\r\n",
                   c.code, variant == 3 ? 3 : 0, c.districtCount);
    std::string trailer = "1 9 100\r\n";
    if (variant == 1 || variant == 2) {
      for (int d = 1; d <= c.districtCount; ++d) trailer += "100\r\n";
    }
    trailer += "57 3\r\n76 3\r\n";
    // Every district keeps a section: records 1, 2 and 3 lie in districts 2, 3 (or 1) and 1.
    std::string records, rewritten;
    const char* given[] = {"1 2 0.5 100 0 0\r\n", "2 3 1 50 1 2\r\n", "3 1 2 70 2 10\r\n"};
    const char* fixed[] = {"1 2 0.5 100 2 1\r\n", "2 3 1 50 1 3\r\n", "3 1 2 70 2 11\r\n"};
    for (int k = 0; k < 3; ++k) {
      const std::string district =
          c.districts ? std::to_string((k + 1) % c.districtCount + 1) + " " : "";
      records += district + given[k];
      rewritten += district + fixed[k];
    }
    MemoryFileSystem files;
    files.files["net.dat"] = header + records + trailer;
    exportOf(files, "net.dat", designed({2, 1, 2}));
    EXPECT_EQ(files.files.at("out.dat/net.dat"), header + rewritten + "\r\n" + trailer);
  }
}

// A network of --large may have more sizes than a byte holds; the copy names each chosen
// size as it is.
TEST(ExportFileTest, SizeNumbersBeyondAByteAreWrittenWhole) {
  std::string pipes;
  for (int p = 1; p <= 300; ++p) pipes += formatText("%d 3\r\n", 56 + p);
  const std::string head = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n2 0 .73 1 1 200 1 0 1 300\r\n";
  const std::string trailer = "70000 300 1000\r\n" + pipes;
  MemoryFileSystem files;
  files.files["big.dat"] = head + "70000 70001 5 100 0 0\r\n70001 70002 5 100 0 0\r\n" + trailer;
  writeExportFile(files, readBack(files, "big.dat", kLargeLimits), designed({300, 256}), "big.dat");
  EXPECT_EQ(files.files.at("out.dat/big.dat"),
            head + "70000 70001 5 100 300 1\r\n70001 70002 5 100 256 1\r\n\r\n" + trailer);
}

}  // namespace
}  // namespace netcalc
