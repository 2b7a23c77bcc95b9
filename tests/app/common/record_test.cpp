/*
 * Checks what a record gains from its OV_RECORD field list: JSON reading and writing, equality,
 * hashing, changed copies and a printable text. Two sample records, one nested in the other, cover
 * the field kinds: numbers, texts, enums, optionals, lists, maps and sets. The field list drives
 * both outputs, so its order is the order of the JSON keys and of the printed text. Reading starts
 * from the member defaults and reports a wrong type together with the path to it.
 */
#include "app/common/record.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

enum class Mode { fast, safe, legacy };
enum class Shade { light, dark };

}  // namespace

// The unnamed namespace is closed around the specializations because they must stand in a
// namespace that encloses the primary template. Mode and Shade stay visible here all the same.
template <>
struct EnumTraits<Mode> {
  static constexpr std::string_view typeName = "Mode";
  // The last string of an entry is its JSON form: Mode::safe is written as "safe-mode". With no
  // fallback declared, an unlisted value such as "slow" is a read error that quotes typeName.
  static constexpr std::array<EnumEntry<Mode>, 3> entries{{
      {Mode::fast, "fast", "fast"}, {Mode::safe, "safe", "safe-mode"}, {Mode::legacy, "legacy", "old"}}};
};
template <>
struct EnumTraits<Shade> {
  static constexpr std::string_view typeName = "Shade";
  static constexpr std::array<EnumEntry<Shade>, 2> entries{{{Shade::light, "light", "light"},
                                                            {Shade::dark, "dark", "dark"}}};
  // Makes reading lenient: "purple" or even the number 3 gives light instead of an error.
  static constexpr Shade fallback = Shade::light;
};

namespace {

// A field with two strings has a JSON key that differs from its member name; the printed text uses
// the member name. kOmitIfAbsent leaves the key out while flag is empty, whereas Outer::limit,
// without it, is written as null.
struct Inner {
  QList<QString> servers;
  std::optional<bool> flag;
  OV_RECORD(Inner, field("servers", &Inner::servers),
            field("flag", "override-flag", &Inner::flag, kOmitIfAbsent))
};

// The initializers are the values a missing key leaves behind. kSecret masks the password in the
// printed text only: the JSON carries it, or the round trip below would fail.
struct Outer {
  bool enable = false;
  qint64 port = 123;
  double ratio = 1.0;
  QString password;
  Mode mode = Mode::fast;
  Shade shade = Shade::dark;
  std::optional<qint64> limit;
  Inner inner;
  OrderedMap<QString, Inner> byName;
  OrderedSet<QString> tags;
  OV_RECORD(Outer, field("enable", &Outer::enable), field("port", &Outer::port),
            field("ratio", &Outer::ratio), field("password", &Outer::password, kSecret),
            field("mode", &Outer::mode), field("shade", &Outer::shade),
            field("limit", &Outer::limit), field("inner", &Outer::inner),
            field("byName", "by-name", &Outer::byName), field("tags", &Outer::tags))
};

TEST(RecordJson, EmptyObjectGivesDefaultsAndWritesEveryKeyInOrder) {
  const Outer o = fromJson<Outer>(Json::object());
  EXPECT_EQ(o, Outer{});
  const Json j = toJson(o);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enable", "port", "ratio", "password", "mode",
                                            "shade", "limit", "inner", "by-name", "tags"}));
  EXPECT_TRUE(j["limit"].is_null());
  EXPECT_FALSE(j["inner"].contains("override-flag"));
  EXPECT_EQ(j["mode"], "fast");
}

TEST(RecordJson, RoundTripKeepsEveryValue) {
  Outer o;
  o.enable = true;
  o.port = 8080;
  o.ratio = 0.5;
  o.password = QStringLiteral("pw");
  o.mode = Mode::safe;
  o.limit = 7;
  o.inner.servers = {QStringLiteral("a"), QStringLiteral("b")};
  // A flag holding false is not an absent one: it must be written, or it would come back empty and
  // the records would differ.
  o.inner.flag = false;
  o.byName.insert(QStringLiteral("TLS"), Inner{{QStringLiteral("443")}, true});
  o.byName.insert(QStringLiteral("HTTP"), Inner{});
  o.tags.insert(QStringLiteral("x"));
  const Json j = toJson(o);
  EXPECT_EQ(j["mode"], "safe-mode");
  EXPECT_EQ(fromJson<Outer>(j), o);
  // TLS was inserted before HTTP, so a map sorted by key would fail here.
  EXPECT_EQ(j["by-name"].begin().key(), "TLS");
}

TEST(RecordJson, ReaderRules) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: reads
  };
  // Null counts as a missing key, unknown keys are ignored, and other type mismatches fail. The
  // path joins JSON keys with dots and list positions from 0, as in inner.servers[1]; an error at
  // the root has no path.
  const Case cases[] = {
      {R"({"port": 123.9})", nullptr},
      {R"({"port": 1e300})", nullptr},
      {R"({"port": null, "enable": null})", nullptr},
      {R"({"unknown": [1, 2]})", nullptr},
      {R"({"shade": "purple"})", nullptr},
      {R"({"shade": 3})", nullptr},
      {R"({"port": "80"})", "port: expected a number, got text"},
      {R"({"enable": 1})", "enable: expected a bool, got number"},
      {R"({"password": false})", "password: expected a text, got bool"},
      {R"({"mode": "slow"})", "mode: unknown Mode value \"slow\""},
      {R"({"inner": {"servers": ["a", 3]}})", "inner.servers[1]: expected a text, got number"},
      {R"({"by-name": {"TLS": {"servers": "443"}}})", "by-name.TLS.servers: expected a list, got text"},
      {R"({"inner": []})", "inner: expected an object, got list"},
      {R"({"tags": [["nested"]]})", "tags[0]: expected a text, got list"},
      {R"([])", "expected an object, got list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json j = Json::parse(c.json);
    if (!c.error) {
      EXPECT_NO_THROW(fromJson<Outer>(j));
      continue;
    }
    try {
      fromJson<Outer>(j);
      ADD_FAILURE() << "expected failure";
    } catch (const JsonReadError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // The fraction is cut, not rounded to 124.
  EXPECT_EQ(fromJson<Outer>(Json::parse(R"({"port": 123.9})")).port, 123);
  // Out of range numbers stop at the limit of qint64, where a plain cast from double would be
  // undefined.
  EXPECT_EQ(fromJson<Outer>(Json::parse(R"({"port": -1e300})")).port,
            std::numeric_limits<qint64>::min());
  // The default of Outer::shade is dark, so light can only come from the fallback of the enum.
  EXPECT_EQ(fromJson<Outer>(Json::parse(R"({"shade": "purple"})")).shade, Shade::light);
}

TEST(RecordValue, EqualityHashAndCopyWith) {
  Outer a;
  a.byName.insert(QStringLiteral("a"), Inner{});
  a.byName.insert(QStringLiteral("b"), Inner{{QStringLiteral("x")}, {}});
  Outer b;
  b.byName.insert(QStringLiteral("b"), Inner{{QStringLiteral("x")}, {}});
  b.byName.insert(QStringLiteral("a"), Inner{});
  EXPECT_EQ(a, b);  // maps compare by entries
  // Since maps filled in a different order are equal, the hash must not depend on that order
  // either.
  EXPECT_EQ(qHash(a), qHash(b));

  const Outer c = with(a, &Outer::limit, 5);
  EXPECT_NE(c, a);
  EXPECT_EQ(c.limit, 5);
  // Clearing the limit again gives back a value equal to a, which shows that the copy changed
  // nothing else and left a as it was.
  EXPECT_EQ(with(c, &Outer::limit, std::nullopt), a);

  // The maps still match, so the order of the servers is the only difference.
  a.inner.servers = {QStringLiteral("1"), QStringLiteral("2")};
  b.inner.servers = {QStringLiteral("2"), QStringLiteral("1")};
  EXPECT_NE(a, b);  // lists compare in order
}

TEST(RecordText, FieldsInOrderWithSecretsMasked) {
  Outer o;
  o.password = QStringLiteral("hunter2");
  o.inner.servers = {QStringLiteral("a")};
  o.ratio = 2;
  const QString text = textOf(o);
  // An empty flag is printed as null though JSON omits it, and the key is byName, not by-name.
  EXPECT_EQ(text,
            QStringLiteral("Outer(enable: false, port: 123, ratio: 2.0, password: ***, mode: Mode.fast, "
                           "shade: Shade.dark, limit: null, inner: Inner(servers: [a], flag: null), "
                           "byName: {}, tags: {})"));
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}

TEST(RecordText, Doubles) {
  // Whole numbers get ".0" so that they read as doubles, but a text with an exponent does not. 0.1
  // prints in its short form, not with the digits of its inexact binary value.
  EXPECT_EQ(doubleText(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(doubleText(-3), QStringLiteral("-3.0"));
  EXPECT_EQ(doubleText(1e21), QStringLiteral("1e+21"));
  EXPECT_EQ(doubleText(0.1), QStringLiteral("0.1"));
}

}  // namespace
}  // namespace ov
