/*
 * Checks what the pin chooser of a widget offers and how ids saved earlier are turned back into
 * names. Each test writes a pins file into a scratch directory and asks a PinQuery made for one
 * kind of pin over that store. Suggestions follow the file, while a lookup follows the ids it is
 * given, with a placeholder for those not found. Both compare whole entities of id, name and
 * detail, so the text the user sees is fixed here too.
 */
#include "widgets/core/pin_queries.hpp"

#include <gtest/gtest.h>

#include "widgets/widget_test_support.hpp"

namespace calderix::widgets {
namespace {

using testing::ScratchDir;

// Writes one pin as JSON. The arguments are not escaped, which is why the ids in the last test are
// limited to text that needs none.
std::string alarm_pin(const std::string& id, const std::string& label, const std::string& profile, const std::string& region) {
  return R"({"id":")" + id + R"(","label":")" + label + R"(","profile":")" + profile + R"(","region":")" + region +
         R"(","alarmName":"a","reason":"","points":[],"authExpired":false})";
}

// The version is a parameter so that a test can write a well-formed file that must be refused for
// its version alone.
std::string pins_file(const std::string& pins, int version = 1) {
  return R"({"schemaVersion":)" + std::to_string(version) + R"(,"updatedMs":5,"intervalSeconds":300,"pins":[)" + pins + "]}";
}

const std::string kDot = " \u00b7 ";

TEST(PinQueries, TheChooserNamesEachKindOfChoice) {
  const struct {
    PinKind kind;
    std::string_view name;
  } cases[] = {{PinKind::Alarm, "Pinned alarm"}, {PinKind::Metric, "Pinned metric"}};
  for (const auto& c : cases) EXPECT_EQ(pin_type_name(c.kind), c.name);
}

// A repeated id stays in the list, as nothing is merged or sorted. An empty profile leaves the
// separator in front, so the detail of pin a starts with the dot.
TEST(PinQueries, ListsEveryPinInFileOrder) {
  ScratchDir dir;
  dir.write("alarm-pins.json", pins_file(alarm_pin("b", "api-5xx-rate-high", "prod", "eu-west-1") + "," +
                                         alarm_pin("a", "x", "", "us-east-1") + "," + alarm_pin("b", "dup", "p", "r")));
  dir.write("metrics.json",
            pins_file(R"({"id":"m","label":"CPU","profile":"prod","region":"eu-west-1","namespace":"AWS/EC2",)"
                      R"("metricName":"CPUUtilization","stat":"Average","periodSeconds":300,"points":[],"authExpired":true,"error":"x"})"));
  const PinQuery alarms(PinKind::Alarm, dir.store());
  EXPECT_EQ(alarms.suggested(), (std::vector<PinEntity>{{"b", "api-5xx-rate-high", "prod" + kDot + "eu-west-1"},
                                                         {"a", "x", kDot + "us-east-1"},
                                                         {"b", "dup", "p" + kDot + "r"}}));
  // The default is the first pin of the file, the same as the first suggestion.
  EXPECT_EQ(alarms.default_result(), (std::optional<PinEntity>(PinEntity{"b", "api-5xx-rate-high", "prod" + kDot + "eu-west-1"})));
  const PinQuery metrics(PinKind::Metric, dir.store());
  // The detail of a metric puts its name and statistic before profile and region. A pin with
  // expired sign-in and an error is still offered.
  EXPECT_EQ(metrics.suggested(),
            (std::vector<PinEntity>{{"m", "CPU", "CPUUtilization" + kDot + "Average" + kDot + "prod" + kDot + "eu-west-1"}}));
}

TEST(PinQueries, ResolvesIdsWithRepeatsAndRemovedPins) {
  ScratchDir dir;
  dir.write("alarm-pins.json", pins_file(alarm_pin("b", "first", "p", "r") + "," + alarm_pin("b", "second", "p", "r")));
  const PinQuery q(PinKind::Alarm, dir.store());
  const PinEntity first{"b", "first", "p" + kDot + "r"};
  // Each requested id gets one answer, in the order asked and with repeats kept. When the file
  // holds an id twice, its first pin wins, so "second" never appears.
  EXPECT_EQ(q.entities({"b", "gone", "b"}), (std::vector<PinEntity>{first, {"gone", "Removed from Calderix", ""}, first}));
  EXPECT_TRUE(q.entities({}).empty());
}

TEST(PinQueries, NoUsableFileOffersNothing) {
  ScratchDir dir;
  const PinQuery q(PinKind::Alarm, dir.store());
  // The empty string stands for no file and has to come first, since the later rounds leave a file
  // in the directory. Then follow a file of version 2 and one that is broken JSON.
  for (const std::string& bytes : {std::string(), pins_file(alarm_pin("a", "l", "p", "r"), 2), std::string("{")}) {
    if (!bytes.empty()) dir.write("alarm-pins.json", bytes);
    EXPECT_TRUE(q.suggested().empty()) << bytes;
    EXPECT_FALSE(q.default_result()) << bytes;
    // A chosen id still gets its placeholder when no pins can be read, so a lookup never returns
    // fewer entries than it was given ids.
    EXPECT_EQ(q.entities({"a"}), (std::vector<PinEntity>{{"a", "Removed from Calderix", ""}})) << bytes;
  }
}

TEST(PinQueries, IdsCompareUnderCanonicalEquivalence) {
  const std::string nfc = "caf\u00e9";    // é as one code point
  const std::string nfd = "cafe\u0301";   // e and a combining acute accent
  // Canonical equivalence joins the two spellings of an accented letter but keeps case and the
  // accent itself apart. The byte values ff and fe are not valid UTF-8; such ids must still equal
  // themselves and differ from each other, rather than all count as the same broken text.
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {nfc, nfd, true},
      {nfd, nfc, true},
      {"cafe", nfc, false},
      {"Cafe", "cafe", false},
      {"a\xff", "a\xff", true},
      {"a\xff", "a\xfe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_pin_id(c.a, c.b), c.same) << c.a << " / " << c.b;

  ScratchDir dir;
  dir.write("alarm-pins.json", pins_file(alarm_pin(nfd, "accent", "p", "r")));
  // The file holds the decomposed spelling and the lookup uses the composed one, so this shows
  // that entities compares ids by the same rule as same_pin_id.
  EXPECT_EQ(PinQuery(PinKind::Alarm, dir.store()).entities({nfc}).at(0).name, "accent");
}

}  // namespace
}  // namespace calderix::widgets
