// The streamed JSON writer against nlohmann::json's dump of the same document built whole:
// the result files kept their bytes when they came to be written as they go.
#include "calc/results/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace netcalc {
namespace {

// The documents as the writers built them whole: keys in the order written, reals of the
// JSON results as float and of the map layers as double.
using FloatJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                       std::int64_t, std::uint64_t, float>;
using DoubleJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                        std::int64_t, std::uint64_t, double>;

// Writes doc through the writer, value by value.
template <typename Json>
void stream(JsonWriter& j, const Json& doc) {
  switch (doc.type()) {
    case nlohmann::json::value_t::object:
      j.beginObject();
      for (const auto& [key, value] : doc.items()) {
        j.key(key);
        stream(j, value);
      }
      j.endObject();
      break;
    case nlohmann::json::value_t::array:
      j.beginArray();
      for (const Json& value : doc) stream(j, value);
      j.endArray();
      break;
    case nlohmann::json::value_t::number_float:
      j.value(doc.template get<typename Json::number_float_t>());
      break;
    case nlohmann::json::value_t::number_integer:
      j.value(doc.template get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      j.value(doc.template get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::boolean:
      j.value(doc.template get<bool>());
      break;
    case nlohmann::json::value_t::string:
      j.value(doc.template get_ref<const std::string&>());
      break;
    default:
      FAIL() << "no such value in the result files";
  }
}

template <typename Json>
std::string written(const Json& doc, int indent) {
  std::ostringstream out;
  {
    TextOut text(out);
    JsonWriter j(text, indent);
    stream(j, doc);
  }
  return out.str();
}

template <typename Json>
Json awkwardDocument() {
  using Real = typename Json::number_float_t;
  const Real inf = std::numeric_limits<Real>::infinity();
  Json doc;
  doc["empty_object"] = Json::object();
  doc["empty_array"] = Json::array();
  doc["reals"] = {Real(0),
                  -Real(0),
                  Real(300),
                  Real(0.1),
                  Real(1e-6),
                  Real(1e7),
                  Real(1234567),
                  Real(-0.25),
                  Real(1) / 3,
                  Real(3.4e38),
                  Real(1e-5),
                  Real(1e-4),
                  Real(123456.7),
                  inf,
                  -inf,
                  std::numeric_limits<Real>::quiet_NaN(),
                  std::numeric_limits<Real>::denorm_min()};
  doc["integers"] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::uint64_t>::max(), int16_t{-32768}};
  doc["truths"] = {true, false};
  doc["texts"] = {"",
                  "plain",
                  "Горгаз",
                  "quote \" backslash \\ slash /",
                  "tab\tline\nbell\x07",
                  "\x7f delete",
                  "bad \xA0\xAF bytes",
                  "cut \xE2\x82",
                  "overlong \xC0\xAF"};
  doc["key \"quoted\"\n"] = "value";
  doc["nested"] = {{"a", {{"b", {{"c", Json::array({Json::object(), Json::array({1})})}}}}}};
  Json deep = Json::array({"bottom"});
  for (int level = 0; level < 30; ++level) deep = Json::array({deep});  // beyond 48 spaces
  doc["deep"] = deep;
  return doc;
}

TEST(JsonWriterTest, WritesTheBytesOfTheWholeDocumentsDump) {
  const FloatJson floats = awkwardDocument<FloatJson>();
  const DoubleJson doubles = awkwardDocument<DoubleJson>();
  const auto replace = nlohmann::json::error_handler_t::replace;
  for (const int indent : {2, 4, -1}) {
    SCOPED_TRACE(indent);
    EXPECT_EQ(written(floats, indent), floats.dump(indent, ' ', false, replace));
    EXPECT_EQ(written(doubles, indent), doubles.dump(indent, ' ', false, replace));
  }
  // The top may be any value, and a container may be empty.
  for (const FloatJson& doc : {FloatJson::object(), FloatJson::array(), FloatJson(2.5f),
                               FloatJson("x"), FloatJson::array({FloatJson::object()})}) {
    EXPECT_EQ(written(doc, 2), doc.dump(2, ' ', false, replace));
  }
}

// A stream that keeps the size of each write it is given.
class CountingBuffer : public std::stringbuf {
 public:
  std::vector<std::streamsize> writes;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writes.push_back(n);
    return std::stringbuf::xsputn(s, n);
  }
};

TEST(JsonWriterTest, TextReachesTheStreamInBlocksAsItIsWritten) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  FloatJson rows = FloatJson::array();
  {
    TextOut text(out);
    JsonWriter j(text, 2);
    j.beginArray();
    for (int k = 0; k < 20000; ++k) {
      j.beginObject().member("index", k).member("flow_m3h", 0.1f * k).endObject();
      rows.push_back({{"index", k}, {"flow_m3h", 0.1f * k}});
    }
    j.endArray();
    // Most of the text is in the stream before the writer's end.
    EXPECT_GE(buffer.str().size(), rows.dump(2).size() - (1 << 16));
  }
  EXPECT_EQ(buffer.str(), rows.dump(2));
  ASSERT_GT(buffer.writes.size(), 10u);
  for (const std::streamsize n : buffer.writes) EXPECT_LE(n, 1 << 16);
  // A piece longer than a block goes through whole.
  std::ostringstream whole;
  const std::string long_text(200000, 'x');
  {
    TextOut text(whole);
    text.append("[");
    text.append(long_text);
    text.append(']');
  }
  EXPECT_EQ(whole.str(), "[" + long_text + "]");
}

}  // namespace
}  // namespace netcalc
