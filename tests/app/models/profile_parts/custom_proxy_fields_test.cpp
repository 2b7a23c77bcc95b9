/*
 * Compares the field model of custom proxies with a table kept in a tab-separated fixture.
 * readTranscription turns the file into typed rows once for the suite, and each test walks those
 * rows and asks the code the same question: where a field is stored, which fields and options a
 * type has, which choices and defaults apply. Row counts are asserted as well, so that a lost row
 * cannot pass unnoticed. Lists are mostly compared as joined text, which makes a failure readable.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "app/models/custom_proxy.h"
#include "app/models/custom_proxy_fields.h"

namespace ov {
namespace {

// The field model as its design tables state it, read from a hand transcription kept beside this
// test (fixtures/custom_proxy_fields.tsv), so that a wrong path, kind, offer, default or choice in
// the code fails here.
struct FieldRow {
  // Position of the field in ProxyField, passed to fieldAt.
  int index;
  QString name;
  QList<QString> path;
  QString kind;
};
// `fields` must stand in the order the code returns them. `requiredKeys` are compared as a set and
// `options` are sorted before comparing, so their order in the fixture is free.
struct TypeRow {
  QString word;  // "*": every other word
  QList<QString> fields;
  QList<QString> requiredKeys;
  QList<QString> options;
};
struct DefaultRow {
  QString type;
  QString field;
  // Kept as parsed JSON and not as text, so that a whole number can be told from a fraction.
  Json value;
};
struct ChoiceRow {
  QString field;
  QString type;  // "*": every type
  QList<QString> choices;
};
// `values` are extra keys put into a definition of the type, and `added` are the options that
// appear because of them, on top of those in the type's own row.
struct OfferRow {
  QString type;
  Json values;
  QList<QString> added;
};
struct Transcription {
  QList<FieldRow> fields;
  QList<TypeRow> types;
  QList<DefaultRow> defaults;
  QList<ChoiceRow> choices;
  QList<OfferRow> offers;
};

QList<QString> listOf(const QString& cell, QChar separator = u',') {
  // "-" marks an empty list. An empty cell would not do, since splitting an empty string gives a
  // list with one empty item.
  if (cell == u"-") return {};
  return cell.split(separator);
}

Transcription readTranscription() {
  // The macro has to be a string literal, because the compiler joins it with the path.
  QFile file(QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/custom_proxy_fields.tsv"));
  Transcription t;
  // The file is read without text translation, so its lines must end in a plain newline; a
  // carriage return would stay in the last cell. A missing file is recorded as a failure and gives
  // empty tables, which the tests then reject by their size checks.
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
    return t;
  }
  int number = 0;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    // Counted before lines are skipped, so the number in a failure message is the line in the
    // fixture, starting at 1.
    ++number;
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QList<QString> cells = line.split(u'\t');
    const QString& kind = cells[0];
    // Runs after the kind has matched, through the order of the && operands. When the count is
    // wrong the chain goes on to its last branch, which names the known kinds again so that the
    // same row is not also reported as unknown.
    const auto need = [&](qsizetype n) {
      if (cells.size() == n) return true;
      ADD_FAILURE() << "fixture line " << number << ": " << cells.size() << " cells, not " << n;
      return false;
    };
    if (kind == u"field" && need(5)) {
      t.fields.append({cells[1].toInt(), cells[2], listOf(cells[3], u'/'), cells[4]});
    } else if (kind == u"type" && need(5)) {
      t.types.append({cells[1], listOf(cells[2]), listOf(cells[3]), listOf(cells[4])});
    } else if (kind == u"default" && need(4)) {
      t.defaults.append({cells[1], cells[2], Json::parse(cells[3].toStdString())});
    } else if (kind == u"choice" && need(4)) {
      t.choices.append({cells[1], cells[2], listOf(cells[3])});
    } else if (kind == u"offer" && need(4)) {
      t.offers.append({cells[1], Json::parse(cells[2].toStdString()), listOf(cells[3])});
    } else if (kind != u"field" && kind != u"type" && kind != u"default" && kind != u"choice" && kind != u"offer") {
      ADD_FAILURE() << "fixture line " << number << ": unknown row " << kind.toStdString();
    }
  }
  return t;
}

// `base` with `value` at the path, through nested maps.
Json withPath(Json base, const QList<QString>& path, const Json& value) {
  // `base` is a copy, so the caller's value stays as it was. Indexing creates each missing level:
  // path a, b with value 1 turns {} into {"a":{"b":1}}. A level that already holds a text or
  // number would throw.
  Json* at = &base;
  for (const QString& key : path) at = &(*at)[key.toStdString()];
  *at = value;
  return base;
}

std::string text(const QList<QString>& items) { return items.join(u',').toStdString(); }

ProxyField fieldNamed(const QString& name) {
  const auto field = enumFromName<ProxyField>(name.toStdString());
  if (!field) ADD_FAILURE() << "no field " << name.toStdString();
  // An unknown name has already failed the test; the fallback just lets it run on without reading
  // an empty optional.
  return field.value_or(ProxyField::username);
}

QList<QString> namesOf(const QList<ProxyField>& fields) {
  QList<QString> out;
  for (ProxyField f : fields) out.append(enumName(f));
  return out;
}

// The names in ProxyField order.
QList<QString> inFieldOrder(QList<QString> names) {
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return fieldIndex(fieldNamed(a)) < fieldIndex(fieldNamed(b)); });
  // Sorting has put equal names side by side, which std::unique needs. Repeats can come from
  // joining a type's options with the added ones.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// A proxy of the type word; "" stands for a definition without "type".
CustomProxy proxyOfType(const QString& word, Json values = Json::object()) {
  Json definition = Json::object();
  if (!word.isEmpty()) definition["type"] = word.toStdString();
  // Copied after the type is set, so a "type" among the values would replace `word`.
  for (auto it = values.begin(); it != values.end(); ++it) definition[it.key()] = it.value();
  return CustomProxy::fromDefinition(definition, 1);
}

// The words that stand for a row: its own, or for the generic row an unknown word, a type word in
// other letters and no type at all.
QList<QString> wordsOf(const TypeRow& row) {
  if (row.word == u"*") return {QStringLiteral("no-such-type"), QStringLiteral("VMESS"), QString()};
  return {row.word};
}

class CustomProxyFieldTable : public ::testing::Test {
 protected:
  // The table is built once, before the first test of the suite, and shared by the tests, which
  // must leave it unchanged.
  static void SetUpTestSuite() { table = new Transcription(readTranscription()); }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }
  static Transcription* table;
};
Transcription* CustomProxyFieldTable::table = nullptr;

TEST_F(CustomProxyFieldTable, FieldsHaveTheirPathsAndKinds) {
  ASSERT_EQ(table->fields.size(), 85);
  ASSERT_EQ(kProxyFieldCount, 85u);
  for (const FieldRow& row : table->fields) {
    SCOPED_TRACE(row.name.toStdString());
    // Must come before fieldAt, which needs an index within the 85 fields.
    ASSERT_LT(row.index, 85);
    const ProxyField field = fieldAt(size_t(row.index));
    EXPECT_EQ(enumName(field), row.name);
    EXPECT_EQ(proxyFieldPath(field), row.path);
    EXPECT_EQ(enumWire(proxyFieldKind(field)), row.kind);
    // The value is read where the path says, through nested maps.
    const Json value("v" + std::to_string(row.index));
    EXPECT_EQ(CustomProxy::fromDefinition(withPath(Json::object(), row.path, value), 1).valueOf(field), value);
    std::vector<std::string> utf8;
    for (const QString& key : row.path) utf8.push_back(key.toStdString());
    EXPECT_EQ(fieldPathUtf8(field), utf8);
    // Writing through the field puts the value at that path and nowhere else.
    EXPECT_EQ(CustomProxy::fromDefinition(Json::object(), 1).withField(field, Json("w")).definition,
              withPath(Json::object(), row.path, Json("w")));
  }
}

TEST_F(CustomProxyFieldTable, TypesHaveTheirAccountFieldsRequiredKeysAndOptions) {
  // 28 type words and the "*" row for everything else. The words must be in the order of
  // proxyTypeWords().
  ASSERT_EQ(table->types.size(), 29);
  QList<QString> words;
  for (const TypeRow& row : table->types)
    if (row.word != u"*") words.append(row.word);
  EXPECT_EQ(proxyTypeWords(), words);

  // Field names that count as account data. accountKeys() must return those fields of the type
  // that are in this set, in the order of the type's fields.
  const QSet<QString> credentials{"username", "password", "uuid", "psk", "key", "privateKey", "authStr"};
  for (const TypeRow& row : table->types) {
    for (const QString& word : wordsOf(row)) {
      SCOPED_TRACE("type \"" + word.toStdString() + "\"");
      const CustomProxy proxy = proxyOfType(word);
      EXPECT_EQ(text(namesOf(proxy.fields())), text(row.fields));
      QList<QString> accounts;
      for (const QString& f : row.fields)
        if (credentials.contains(f)) accounts.append(f);
      EXPECT_EQ(text(namesOf(proxy.accountKeys())), text(accounts));
      const QList<QString> required = proxy.requiredKeys().items();
      EXPECT_EQ(QSet<QString>(required.begin(), required.end()), QSet<QString>(row.requiredKeys.begin(), row.requiredKeys.end()))
          << text(required);
      EXPECT_EQ(text(namesOf(proxy.options())), text(inFieldOrder(row.options)));
    }
  }
}

TEST_F(CustomProxyFieldTable, OtherValuesAddTheirOptions) {
  QHash<QString, TypeRow> types;
  for (const TypeRow& row : table->types) types.insert(row.word, row);
  ASSERT_FALSE(table->offers.isEmpty());
  for (const OfferRow& row : table->offers) {
    SCOPED_TRACE(row.type.toStdString() + " " + row.values.dump());
    // Guards the lookup below: operator[] on the hash would quietly insert an empty row for an
    // unknown type.
    ASSERT_TRUE(types.contains(row.type));
    const CustomProxy proxy = proxyOfType(row.type, row.values);
    EXPECT_EQ(text(namesOf(proxy.options())), text(inFieldOrder(types[row.type].options + row.added)));
  }
}

TEST_F(CustomProxyFieldTable, ChoicesByFieldAndType) {
  ASSERT_EQ(table->choices.size(), 21);
  int lists = 0;
  for (const TypeRow& type : table->types) {
    for (const QString& word : wordsOf(type)) {
      const CustomProxy proxy = proxyOfType(word);
      for (const FieldRow& field : table->fields) {
        SCOPED_TRACE("type \"" + word.toStdString() + "\", " + field.name.toStdString());
        // There is no break in the loop, so the last matching row wins. A row for one type must
        // therefore follow the "*" row of the same field to override it.
        QList<QString> expected;
        for (const ChoiceRow& c : table->choices)
          if (c.field == field.name && (c.type == u"*" || c.type == word)) expected = c.choices;
        EXPECT_EQ(text(proxy.choicesOf(fieldAt(size_t(field.index)))), text(expected));
        // The generic row counts once, whichever word stands for it.
        if (!expected.isEmpty() && word == wordsOf(type).first()) ++lists;
      }
    }
  }
  // Counts the pairs of type and field that have choices, since the comparison above also passes
  // when both sides are empty.
  EXPECT_EQ(lists, 329);
}

TEST_F(CustomProxyFieldTable, ATypeChangeFillsItsDefaultsWhereNoneArePresent) {
  QHash<QString, QList<QString>> paths;
  for (const FieldRow& f : table->fields) paths.insert(f.name, f.path);
  for (const TypeRow& row : table->types) {
    // The generic row has no word to change to.
    if (row.word == u"*") continue;
    SCOPED_TRACE(row.word.toStdString());
    Json expected = Json::object();
    expected["type"] = row.word.toStdString();
    Json present = Json::object();  // values the user gave already, each one of the type's choices
    for (const DefaultRow& d : table->defaults) {
      if (d.type != row.word) continue;
      expected = withPath(expected, paths.value(d.field), d.value);
      // The last choice is taken because the type accepts it and will keep it; a value outside the
      // choices could be dropped by the change. Fields without choices get 7.
      const QList<QString> choices = proxyOfType(row.word).choicesOf(fieldNamed(d.field));
      present = withPath(present, paths.value(d.field), choices.isEmpty() ? Json(7) : Json(choices.last().toStdString()));
    }
    // Starts from an unknown type with no other values, so whatever appears besides "type" comes
    // from the defaults.
    const CustomProxy changed = proxyOfType(QStringLiteral("no-such-type")).withType(row.word);
    EXPECT_EQ(changed.definition, expected);
    for (const DefaultRow& d : table->defaults) {
      if (d.type != row.word) continue;
      // The comparison above treats 0 and 0.0 as equal, so the number form is checked by itself.
      const Json value = changed.valueOf(fieldNamed(d.field));
      EXPECT_EQ(value.is_number_integer(), d.value.is_number_integer()) << d.field.toStdString();  // 0 stays whole
    }

    // Second half: with a value already at each default's path, the change may replace nothing but
    // the type. The dumped texts are compared, which also catches a changed key order or number
    // form.
    Json kept = Json::object();
    kept["type"] = row.word.toStdString();
    kept.update(present);
    EXPECT_EQ(proxyOfType(QStringLiteral("no-such-type"), present).withType(row.word).definition.dump(), kept.dump());
  }
}

}  // namespace
}  // namespace ov
