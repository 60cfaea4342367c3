/*
 * Renders a one-section network as an SVG drawing and searches the text for exact fragments, so a
 * change of wording, ids or number format in the output fails here. Two of the tests pass that SVG
 * string on to the HTML page function and check the page around it. The cases are equal pressures,
 * markup characters, extreme coordinates and bytes that a page must not contain.
 */
#include "calc/results/schematic.h"

#include <gtest/gtest.h>

#include "calc/host/dos_text.h"
#include "calc/results/results_page.h"

namespace netcalc {
namespace {

// One section 1 -> 2 at equal pressures (a range of zero for the colour scale), a header
// and a data file name with characters that markup must escape.
NetworkResults oneSection() {
  NetworkResults r;
  for (int i = 0; i < kHeaderLineCount; ++i) r.headerLines[i] = utf8ToCp866("Отдел <А&Б>\n");
  SectionResult s;
  s.start = 7;
  s.end = 3;
  s.length = 120;
  s.flow = 12.25f;
  s.forward = false;  // from 3 to 7
  s.startPressure = s.endPressure = 250;
  s.pipe = 1;
  s.outerDiameter = 57;
  s.wall = 3;
  r.sections.push_back(s);
  r.nodes = {{3, 250}, {7, 250}};
  r.sources = {{3, 250, 12.25f}};
  r.lowest = {3, 250, 0};
  r.metal.rows.push_back({1, 57, 3, {}});
  return r;
}

TEST(SchematicTest, OneSectionAtEqualPressuresAndMarkupInTheTexts) {
  const NetworkResults r = oneSection();
  const NodePositions positions = {{3, {0, 0}}, {7, {120, 0}}};
  const std::string svg = schematicSvg(r, positions);
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_NE(svg.find("<path id=\"s1\""), std::string::npos);
  // The section is stored as 7 -> 3 with forward false, so the title names the ends in flow order,
  // 3 → 7. The flow 12.25 is exact in binary, and the tie rounds to the even digit, 12.2.
  EXPECT_NE(svg.find("<title>Участок 1: 3 → 7, 120 м, 12.2 м³/ч, 250.00 → 250.00 кгс/м², "
                     "труба 57 x 3.00</title>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<circle id=\"n3\""), std::string::npos);
  EXPECT_NE(svg.find("<title>Узел 7: 250.00 кгс/м²</title>"), std::string::npos);
  EXPECT_NE(svg.find("id=\"legend\""), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);

  const std::string html = schematicHtml(r, svg, "a&b.dat");
  EXPECT_NE(html.find("<title>Схема сети a&amp;b.dat</title>"), std::string::npos);
  EXPECT_NE(html.find("<td>Отдел &lt;А&amp;Б&gt;</td>"), std::string::npos);
  EXPECT_EQ(html.find("<?xml"), std::string::npos);  // the picture inline
  EXPECT_NE(html.find("<svg xmlns"), std::string::npos);
  EXPECT_EQ(html.find("http:"), html.find("http://www.w3.org/2000/svg"));  // nothing outside
}

TEST(SchematicTest, CoordinatesAtTheEndsOfTheDoubleRangeAreDrawn) {
  const NetworkResults r = oneSection();
  // The extent, 1e308 - (-1e308), exceeds the largest double (about 1.8e308), so a plain
  // subtraction would give infinity.
  const std::string svg = schematicSvg(r, {{3, {-1e308, -1e308}}, {7, {1e308, 1e308}}});
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  // Frame 640 px with 40 px margins, 10 px gap and 260 px legend: 990 px wide.
  EXPECT_NE(svg.find("width=\"990\""), std::string::npos) << svg.substr(0, 200);
  // Node 3 has the smallest y and is drawn lowest, at 40 + 640 = 680, because SVG's y runs
  // downwards.
  EXPECT_NE(svg.find("<circle id=\"n3\" class=\"node\" cx=\"40.0\" cy=\"680.0\""),
            std::string::npos);
  EXPECT_NE(svg.find("<circle id=\"n7\" class=\"node\" cx=\"680.0\" cy=\"40.0\""),
            std::string::npos);
}

// Control bytes and bytes that are not UTF-8 in the header lines and the data file's name.
TEST(SchematicTest, ControlBytesAndInvalidUtf8NeverReachThePage) {
  NetworkResults r = oneSection();
  // The space after \x07 ends the hex escape; without it the e of "esc" would be read as another
  // digit. The tab must survive, while the final newline is dropped from the cell.
  r.headerLines[0] = "Bell\x07 esc\x1b[2J one\x01\ttab\n";
  const std::string svg = schematicSvg(r, {{3, {0, 0}}, {7, {120, 0}}});
  const std::string html = schematicHtml(r, svg, "n\xff\x1b.dat");
  EXPECT_NE(html.find("<title>Схема сети n\uFFFD\uFFFD.dat</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Схема сети n\uFFFD\uFFFD.dat</h1>"), std::string::npos);
  EXPECT_NE(html.find("<td>Bell\uFFFD esc\uFFFD[2J one\uFFFD\ttab</td>"), std::string::npos);
  for (char c : html) {
    // Where char is signed, the bytes of Cyrillic letters are negative and would fail the
    // comparison with 0x20.
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\t' || byte == '\n') << int{byte};
    EXPECT_NE(byte, 0xFF);
  }
}

}  // namespace
}  // namespace netcalc
