/*
 * Checks decoding that rescues the sound part of a damaged JSON object. decodeSalvaging first runs
 * the given decoder on the whole document; if that throws, it drops the entries the decoder cannot
 * take, decodes the rest and logs one warning. The warning lists the paths of the dropped entries,
 * then the message of the first, strict failure. The fixture collects these lines, so the tests
 * compare both the record and the exact log. Salvages can nest, and a probe depth keeps the inner
 * ones quiet while an outer one is trying entries.
 */
#include "app/common/converter.h"

#include "app/common/print.h"
#include "app/common/record.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace ov {
namespace {

struct Dns {
    bool enable = false;
    QList<QString> nameserver;
    OV_RECORD(Dns, field("enable", &Dns::enable), field("nameserver", &Dns::nameserver))
};

// All fields have defaults, so even an empty object decodes and a salvage can drop everything. As
// b defaults to 7, a dropped b differs from one read as zero.
struct Settings {
    qint64 a = 0;
    qint64 b = 7;
    QString name;
    Dns dns;
    QList<QString> rules;
    OV_RECORD(Settings, field("a", &Settings::a), field("b", &Settings::b), field("name", &Settings::name),
              field("dns", &Settings::dns), field("rules", &Settings::rules))
};

Settings decodeSettings(const Json& json) { return fromJson<Settings>(json); }

// Captures the warning lines of the logger.
class SalvageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback holds a pointer to the fixture, so TearDown must detach it before the
        // fixture is destroyed.
        commonPrint().attach([this](const CommonPrint::Entry& entry) {
            if (entry.level == LogLevel::warning) lines.append(entry.payload);
        });
    }
    void TearDown() override { commonPrint().detach(); }
    QStringList lines;
};

// Gets the expected message by running the strict decoder on the same document. The result is
// empty when decoding succeeds.
QString shortFailure(const Json& document) {
    try {
        decodeSettings(document);
    } catch (...) {
        return compactError(std::current_exception());
    }
    return {};
}

TEST_F(SalvageTest, SoundDocumentIsDecodedAndNothingIsLogged) {
    const Json doc = Json::parse(R"({"a": 1, "dns": {"enable": true, "nameserver": ["1.1.1.1"]}})");
    const Settings s = decodeSalvaging("settings", doc, decodeSettings);
    EXPECT_EQ(s, decodeSettings(doc));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(SalvageTest, DamagedValuesAreDroppedAndNamedByTheirPaths) {
    struct Case {
        const char* name;
        const char* document;
        const char* paths;
        const char* kept;  // what the record decodes from
    };
    // In a path, a dot enters a map and an index counts in the original list: dropping rules[1]
    // moves the third rule up, but the log still names the old position. A list that loses all its
    // items is dropped whole and logged under its own name, as "rules" and not "rules[0],
    // rules[1]".
    const Case cases[] = {
        {"top-level entry", R"({"a": 1, "b": "x"})", "b", R"({"a": 1})"},
        {"nested entry keeps its siblings", R"({"dns": {"enable": true, "nameserver": 5}, "a": 2})", "dns.nameserver",
         R"({"dns": {"enable": true}, "a": 2})"},
        {"list item", R"({"rules": ["MATCH,DIRECT", 1, "DOMAIN,x,REJECT"]})", "rules[1]",
         R"({"rules": ["MATCH,DIRECT", "DOMAIN,x,REJECT"]})"},
        {"list of only damaged items", R"({"rules": [1, 2], "a": 3})", "rules", R"({"a": 3})"},
        {"several at several levels", R"({"a": "one", "dns": {"enable": 1, "nameserver": ["ok", {}]}, "rules": [true]})",
         "a, dns.enable, dns.nameserver[1], rules", R"({"dns": {"nameserver": ["ok"]}})"},
        {"a map where a text belongs", R"({"name": {"x": 1}})", "name", R"({})"},
    };
    for (const Case& c : cases) {
        lines.clear();
        const Json doc = Json::parse(c.document);
        const Settings s = decodeSalvaging("settings", doc, decodeSettings);
        // Comparing with the decoded "kept" text shows that each dropped value fell back to its
        // default.
        EXPECT_EQ(s, decodeSettings(Json::parse(c.kept))) << c.name;
        EXPECT_EQ(lines, QStringList{QStringLiteral("[APP] Discarded damaged settings values %1: %2")
                                         .arg(QString::fromLatin1(c.paths), shortFailure(doc))})
            << c.name;
    }
}

// A decoder with rules of its own: "port" must not be null, "max" must not be below "min",
// "version" is required.
struct Limits {
    qint64 min = 0, max = 100, port = 1;
};
// The order of the checks decides which message a strict failure carries: version, then port, then
// the comparison of max with min.
Limits decodeLimits(const Json& j) {
    Limits l;
    if (!j.contains("version") || !j["version"].is_number_integer()) throw std::runtime_error("version missing");
    if (j.contains("port")) {
        if (!j["port"].is_number_integer()) throw std::runtime_error("port is not a number");
        l.port = j["port"].get<qint64>();
    }
    if (j.contains("min")) l.min = j["min"].get<qint64>();
    if (j.contains("max")) l.max = j["max"].get<qint64>();
    if (l.max < l.min) throw std::runtime_error("max below min");
    return l;
}

TEST_F(SalvageTest, EntriesAreJudgedAgainstTheOnesBeforeThem) {
    // Entries are tried in document order, each added to those already kept. Version 1 and min 5
    // pass; max 3 is below 5 and is dropped, leaving the default 100; the null port is dropped
    // too. The logged message is about the port, since the strict run checks that before comparing
    // max with min.
    const Limits l = decodeSalvaging("limits", Json::parse(R"({"version": 1, "min": 5, "max": 3, "port": null})"), decodeLimits);
    EXPECT_EQ(l.min, 5);
    EXPECT_EQ(l.max, 100);
    EXPECT_EQ(l.port, 1);
    EXPECT_EQ(lines, QStringList{"[APP] Discarded damaged limits values max, port: port is not a number"});
}

TEST_F(SalvageTest, FinalFailureReachesTheCallerAfterTheLine) {
    // The text "1" is no integer, so version is dropped, and min then fails for lack of a version.
    // The decoding of what is left throws too, after the line has been logged.
    EXPECT_THROW(decodeSalvaging("limits", Json::parse(R"({"version": "1", "min": 2})"), decodeLimits), std::runtime_error);
    // Without a version no later entry decodes either.
    EXPECT_EQ(lines, QStringList{"[APP] Discarded damaged limits values version, min: version missing"});
    lines.clear();
    EXPECT_THROW(decodeSalvaging("limits", Json::object(), decodeLimits), std::runtime_error);
    // An empty object has no entry to drop, so the path list before the colon is empty.
    EXPECT_EQ(lines, QStringList{"[APP] Discarded damaged limits values : version missing"});
}

TEST_F(SalvageTest, DocumentThatIsNotAnObjectGetsTheStrictFailure) {
    // Without an object there are no entries to try, so the decoder's own error reaches the caller
    // and no line is logged.
    for (const char* text : {"[1, 2]", "\"text\"", "null", "42"}) {
        EXPECT_THROW(decodeSalvaging("settings", Json::parse(text), decodeSettings), JsonReadError) << text;
    }
    EXPECT_TRUE(lines.isEmpty());
}

// The outer document holds a section decoded with its own salvage.
struct Outer {
    Settings section;
    qint64 count = 0;
};
Outer decodeOuter(const Json& j) {
    Outer o;
    if (j.contains("section")) {
        // A section that is not an object is replaced by an empty one and so yields the defaults
        // instead of failing the outer document.
        o.section = decodeSalvaging("section", j["section"].is_object() ? j["section"] : Json::object(), decodeSettings);
    }
    if (j.contains("count")) {
        if (!j["count"].is_number_integer()) throw std::runtime_error("count is not a number");
        o.count = j["count"].get<qint64>();
    }
    return o;
}

TEST_F(SalvageTest, OnlyTheOutermostSalvageLogs) {
    // The inner salvage absorbs the bad "a", so the outer strict decoding succeeds and there is no
    // outer line.
    const Outer strict = decodeSalvaging("outer", Json::parse(R"({"section": {"a": "x"}, "count": 2})"), decodeOuter);
    EXPECT_EQ(strict.count, 2);
    EXPECT_EQ(lines.size(), 1);  // the section's own line: no outer probe was running
    EXPECT_TRUE(lines.value(0).startsWith("[APP] Discarded damaged section values a: "));

    lines.clear();
    const Outer salvaged = decodeSalvaging("outer", Json::parse(R"({"section": {"a": "x"}, "count": "two"})"), decodeOuter);
    EXPECT_EQ(salvaged.count, 0);
    // The failed strict decoding salvaged its section unprobed; inside the outer walk it is silent.
    EXPECT_EQ(lines, (QStringList{"[APP] Discarded damaged section values a: a: expected a number, got text",
                                  "[APP] Discarded damaged outer values count: count is not a number"}));
    // The depth must return to zero after nested and failed attempts, or later salvages would pass
    // for inner ones and log nothing.
    EXPECT_EQ(detail::salvageProbeDepth(), 0);
}

TEST_F(SalvageTest, HostileDepthAndSizeGiveASalvageNotACrash) {
    // 5000 levels of nesting where a text belongs, beside a sound entry.
    std::string deep = R"({"a": 4, "name": )";
    for (int i = 0; i < 5000; ++i) deep += "{\"k\": ";
    deep += "1";
    for (int i = 0; i < 5000; ++i) deep += "}";
    deep += "}";
    const Settings s = decodeSalvaging("settings", Json::parse(deep), decodeSettings);
    EXPECT_EQ(s.a, 4);
    // The path stops at "name": a text is expected there, so the nested value goes as a whole.
    EXPECT_EQ(lines, QStringList{QStringLiteral("[APP] Discarded damaged settings values name: ") +
                                 shortFailure(Json::parse(deep))});

    // 3000 rules with every hundredth damaged.
    Json big = Json::object();
    big["rules"] = Json::array();
    for (int i = 0; i < 3000; ++i) {
        // Indexes 0, 100, ... 2900 get a number where a text belongs: 30 damaged items, leaving
        // 2970.
        if (i % 100 == 0) big["rules"].push_back(i);
        else big["rules"].push_back("DOMAIN,host" + std::to_string(i) + ",DIRECT");
    }
    lines.clear();
    const Settings b = decodeSalvaging("settings", big, decodeSettings);
    EXPECT_EQ(b.rules.size(), 2970);
    ASSERT_EQ(lines.size(), 1);
    // All 30 paths share one line, and the colon after rules[2900] shows that it is the last.
    EXPECT_TRUE(lines[0].contains("rules[0], rules[100], ") && lines[0].contains("rules[2900]: "));
}

// Mutates a sound settings document at random (types swapped, nulls, deep or wide values,
// cut or garbled text) with a fixed seed. Every input either fails to parse with a parse
// error or decodes through the salvage; the salvage never throws for this record, whose
// fields all have defaults, and a sound input is decoded strictly.
TEST_F(SalvageTest, FuzzedDocumentsAlwaysGiveARecordOrAClearError) {
    const std::string base =
        R"({"a": 1, "b": 2, "name": "home", "dns": {"enable": true, "nameserver": ["1.1.1.1", "8.8.8.8"]},)"
        R"( "rules": ["MATCH,DIRECT", "DOMAIN,x,REJECT"]})";
    std::mt19937 random(20240501);
    // Gives 0 to n - 1, so n must be above zero. The plain remainder avoids the standard
    // distributions, whose results differ between libraries.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto junkValue = [&](int depth) -> Json {
        switch (pick(8)) {
        case 0: return nullptr;
        case 1: return pick(2) == 1;
        case 2: return static_cast<double>(random()) / 7.0;
        case 3: return std::string(static_cast<size_t>(pick(40)), static_cast<char>('a' + pick(26)));
        case 4: {
            Json deep = 1;
            // Json::array makes each step a one-element array; a depth of 3 gives [[[1]]].
            for (int i = 0; i < depth; ++i) deep = Json::array({std::move(deep)});
            return deep;
        }
        case 5: {
            Json wide = Json::array();
            // About a third of the 500 items are numbers, so in a list of texts the damaged items
            // lie scattered among sound ones.
            for (int i = 0; i < 500; ++i) wide.push_back(pick(3) == 0 ? Json(i) : Json("r" + std::to_string(i)));
            return wide;
        }
        case 6: return Json::object({{"x", Json::array({1, "y", nullptr})}});
        default: return -static_cast<qint64>(random());
        }
    };
    // A null second part means a top-level entry. The pick(8) below must match the number of rows.
    const char* paths[][2] = {{"a", nullptr}, {"b", nullptr}, {"name", nullptr}, {"dns", nullptr}, {"rules", nullptr},
                              {"dns", "enable"}, {"dns", "nameserver"}, {"extra", nullptr}};
    int parseErrors = 0, salvaged = 0, strict = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        // Every fourth round damages the text and the other three replace values in the parsed
        // document, so 100 of the 400 rounds can end in a parse error.
        if (round % 4 == 3) {
            // Text-level damage: cut, flip or insert characters.
            for (int edits = 1 + pick(4); edits > 0; --edits) {
                const size_t at = static_cast<size_t>(pick(static_cast<int>(text.size())));
                switch (pick(3)) {
                case 0: text.resize(at); break;
                case 1: text[at] = static_cast<char>(pick(256)); break;
                // The string holds ten characters, the last three being a backslash, a plain 0 and
                // an x, which matches pick(10).
                default: text.insert(at, 1, "{}[],:\"\\0x"[pick(10)]);
                }
                // A cut at position 0 empties the text, and the next edit would then call pick(0),
                // a division by zero.
                if (text.empty()) text = "{";
            }
        }
        // With exceptions turned off, bad text gives a discarded value; the throwing form is then
        // checked on the same text.
        Json doc = Json::parse(text, nullptr, false);
        if (doc.is_discarded()) {
            EXPECT_THROW(Json::parse(text), Json::parse_error);
            ++parseErrors;
            continue;
        }
        if (round % 4 != 3) {
            for (int edits = 1 + pick(3); edits > 0; --edits) {
                const auto& path = paths[pick(8)];
                // Half of the values are made with a nesting depth of 3, the others with 300 to
                // 599.
                Json value = junkValue(pick(2) ? 3 : 300 + pick(300));
                // An earlier edit may have replaced dns with something else, so the nested path is
                // used only while it is still an object.
                if (!path[1]) doc[path[0]] = std::move(value);
                else if (doc[path[0]].is_object()) doc[path[0]][path[1]] = std::move(value);
            }
        }
        lines.clear();
        // Whether the strict decoder takes the document is found out separately, and that decides
        // which log is expected below.
        bool strictOk = true;
        try {
            decodeSettings(doc);
        } catch (...) {
            strictOk = false;
        }
        // Damaged text can still parse, but as something other than an object, which is not
        // salvaged.
        if (!doc.is_object()) {
            EXPECT_THROW(decodeSalvaging("fuzz", doc, decodeSettings), JsonReadError);
            continue;
        }
        Settings result;
        ASSERT_NO_THROW(result = decodeSalvaging("fuzz", doc, decodeSettings)) << text;
        if (strictOk) {
            EXPECT_EQ(result, decodeSettings(doc));
            EXPECT_TRUE(lines.isEmpty());
            ++strict;
        } else {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith("[APP] Discarded damaged fuzz values ")) << lines[0].toStdString();
            ++salvaged;
        }
    }
    // These floors keep the test from passing without having reached all three outcomes.
    EXPECT_GT(parseErrors, 20);
    EXPECT_GT(salvaged, 200);
    EXPECT_GT(strict, 0);
    EXPECT_EQ(detail::salvageProbeDepth(), 0);
}

}  // namespace
}  // namespace ov
