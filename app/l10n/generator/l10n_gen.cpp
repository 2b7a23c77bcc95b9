// Builds the message tables from the catalogue sources, one per language:
//   l10n_gen OUT_DIR en=PATH es=PATH ...
// The first language is the reference: it declares every key with its values. Every other
// catalogue must give exactly the same keys, the same kind of message (plain or plural) and the
// same placeholders; any difference fails the build with one line per finding.
//
// Catalogue lines:
//   # comment
//   key = "text"                        a constant or, with values, a message with values
//   key(name, count:int, v:value) = "…{name}…"    (reference only: the value list)
//   key(count:int) = plural(count)      a plural message, followed by its forms:
//     before = "…"  zero|one|two|few|many|other = "…"  after = "…"
// Strings take the escapes \\, \" and \n. Placeholders are {name} of a declared value.
// A count (an int value named count, days or …Count) is always the value a plural message
// counts by, and a plural message gives the form of every category that a whole number takes in
// its language, as ICU's plural rules tell them.
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kForms[] = {"zero", "one", "two", "few", "many", "other"};
constexpr int kFormCount = 6;

struct Arg {
  std::string name;
  std::string type;  // "text", "int" or "value"
};

struct Message {
  std::string key;
  int line = 0;
  bool declaresArgs = false;
  std::vector<Arg> args;
  std::string selector;  // plural messages only
  bool plural = false;
  std::string text;  // plain messages
  std::string before, after;
  bool hasForm[kFormCount] = {};
  std::string forms[kFormCount];
};

struct Catalogue {
  std::string language;
  std::string path;  // empty: not translated yet, the reference's texts stand in
  std::vector<Message> messages;
  std::map<std::string, size_t> index;
};

std::vector<std::string> errors;

void fail(const Catalogue& c, int line, const std::string& what) {
  errors.push_back(c.path + ":" + std::to_string(line) + ": " + what);
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool isIdent(const std::string& s) {
  if (s.empty() || !isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) return false;
  return true;
}

// Reads a quoted string at the start of `s`; what follows may only be a comment.
bool readQuoted(const std::string& s, std::string& out, std::string& error) {
  if (s.empty() || s[0] != '"') {
    error = "expected a quoted text";
    return false;
  }
  out.clear();
  size_t i = 1;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '"') break;
    if (ch == '\\') {
      if (++i >= s.size()) break;
      switch (s[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        default: error = std::string("unknown escape \\") + s[i]; return false;
      }
      continue;
    }
    out += ch;
  }
  if (i >= s.size()) {
    error = "unterminated text";
    return false;
  }
  std::string rest = trim(s.substr(i + 1));
  if (!rest.empty() && rest[0] != '#') {
    error = "unexpected text after the closing quote";
    return false;
  }
  return true;
}

// The {name} placeholders of a text; a lone brace is an error.
bool placeholders(const std::string& text, std::set<std::string>& out, std::string& error) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '}') {
      error = "a closing brace without an opening one";
      return false;
    }
    if (text[i] != '{') continue;
    size_t j = text.find('}', i);
    if (j == std::string::npos || !isIdent(text.substr(i + 1, j - i - 1))) {
      error = "a brace that does not enclose a value name";
      return false;
    }
    out.insert(text.substr(i + 1, j - i - 1));
    i = j;
  }
  return true;
}

void parse(Catalogue& c) {
  std::ifstream in(c.path, std::ios::binary);
  if (!in) {
    errors.push_back(c.path + ": cannot be read");
    return;
  }
  std::string raw;
  int lineNo = 0;
  Message* current = nullptr;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fail(c, lineNo, "expected key = text");
      continue;
    }
    std::string left = trim(line.substr(0, eq));
    std::string right = trim(line.substr(eq + 1));
    std::string error;
    if (raw[0] == ' ' || raw[0] == '\t') {  // a form of the plural message above
      if (!current || !current->plural) {
        fail(c, lineNo, "a form outside a plural message");
        continue;
      }
      std::string text;
      if (!readQuoted(right, text, error)) {
        fail(c, lineNo, error);
        continue;
      }
      if (left == "before") {
        current->before = text;
      } else if (left == "after") {
        current->after = text;
      } else {
        int f = 0;
        while (f < kFormCount && left != kForms[f]) ++f;
        if (f == kFormCount) {
          fail(c, lineNo, "unknown plural form '" + left + "'");
          continue;
        }
        if (current->hasForm[f]) fail(c, lineNo, "the form '" + left + "' is given twice");
        current->hasForm[f] = true;
        current->forms[f] = text;
      }
      continue;
    }
    Message m;
    m.line = lineNo;
    size_t paren = left.find('(');
    if (paren != std::string::npos) {
      if (left.back() != ')') {
        fail(c, lineNo, "unclosed value list");
        continue;
      }
      m.declaresArgs = true;
      std::stringstream list(left.substr(paren + 1, left.size() - paren - 2));
      std::string item;
      while (std::getline(list, item, ',')) {
        item = trim(item);
        Arg a;
        size_t colon = item.find(':');
        a.name = trim(item.substr(0, colon));
        a.type = colon == std::string::npos ? "text" : trim(item.substr(colon + 1));
        if (!isIdent(a.name) || (a.type != "text" && a.type != "int" && a.type != "value"))
          fail(c, lineNo, "bad value '" + item + "'");
        m.args.push_back(a);
      }
      left = trim(left.substr(0, paren));
    }
    if (!isIdent(left)) {
      fail(c, lineNo, "bad key '" + left + "'");
      continue;
    }
    m.key = left;
    if (right.rfind("plural(", 0) == 0) {
      size_t close = right.find(')');
      m.plural = true;
      m.selector = trim(right.substr(7, close == std::string::npos ? 0 : close - 7));
    } else if (!readQuoted(right, m.text, error)) {
      fail(c, lineNo, error);
      continue;
    }
    if (c.index.count(m.key)) {
      fail(c, lineNo, "the key '" + m.key + "' is given twice");
      continue;
    }
    c.index[m.key] = c.messages.size();
    c.messages.push_back(m);
    current = &c.messages.back();
  }
}

std::set<std::string> usedPlaceholders(const Catalogue& c, const Message& m) {
  std::set<std::string> used;
  std::string error;
  auto scan = [&](const std::string& t) {
    if (!placeholders(t, used, error)) fail(c, m.line, m.key + ": " + error);
  };
  if (m.plural) {
    scan(m.before);
    scan(m.after);
    for (int f = 0; f < kFormCount; ++f)
      if (m.hasForm[f]) scan(m.forms[f]);
  } else {
    scan(m.text);
  }
  return used;
}

// The categories that the counts a screen shows (0 to 10,000) fall into in `language`; the
// rules' other categories (fractions, millions) fall back to the other form.
std::set<int> countCategories(const std::string& language) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
  std::set<int> out;
  if (U_FAILURE(status)) return out;
  for (int n = 0; n <= 10000; ++n) {
    std::string name;
    rules->select(int32_t(n)).toUTF8String(name);
    for (int f = 0; f < kFormCount; ++f)
      if (name == kForms[f]) out.insert(f);
  }
  return out;
}

bool isCountName(const std::string& name) {
  return name == "count" || name == "days" ||
         (name.size() > 5 && name.compare(name.size() - 5, 5, "Count") == 0);
}

std::string joined(const std::set<std::string>& s) {
  std::string out;
  for (const auto& x : s) out += (out.empty() ? "" : ", ") + x;
  return "{" + out + "}";
}

void check(const Catalogue& ref, const Catalogue& c) {
  for (const Message& m : c.messages) {
    auto it = ref.index.find(m.key);
    if (it == ref.index.end()) {
      fail(c, m.line, "'" + m.key + "' is not a key of the reference catalogue");
      continue;
    }
    const Message& r = ref.messages[it->second];
    if (m.plural != r.plural) {
      fail(c, m.line, m.key + ": plural in one catalogue and plain in the other");
      continue;
    }
    if (m.declaresArgs && &ref != &c) {
      bool same = m.args.size() == r.args.size();
      for (size_t i = 0; same && i < m.args.size(); ++i)
        same = m.args[i].name == r.args[i].name && m.args[i].type == r.args[i].type;
      if (!same) fail(c, m.line, m.key + ": its values differ from the reference's");
    }
    if (m.plural) {
      if (m.selector != r.selector) fail(c, m.line, m.key + ": counts by another value");
      if (!m.hasForm[kFormCount - 1]) fail(c, m.line, m.key + ": has no 'other' form");
      for (int f : countCategories(c.language))
        if (!m.hasForm[f]) fail(c, m.line, m.key + ": has no '" + kForms[f] + "' form, which counts take in this language");
    } else if (m.text.empty() && !r.text.empty()) {
      fail(c, m.line, m.key + ": empty text");
    }
    std::set<std::string> declared;
    for (const Arg& a : r.args) declared.insert(a.name);
    std::set<std::string> used = usedPlaceholders(c, m);
    for (const auto& p : used)
      if (!declared.count(p)) fail(c, m.line, m.key + ": unknown placeholder {" + p + "}");
    if (&ref != &c) {
      std::set<std::string> refUsed = usedPlaceholders(ref, r);
      if (used != refUsed)
        fail(c, m.line, m.key + ": placeholders " + joined(used) + " where the reference has " +
                            joined(refUsed));
    } else {
      if (r.plural && !declared.count(r.selector)) fail(c, m.line, m.key + ": counts by an undeclared value");
      for (const Arg& a : r.args)
        if (a.type == "int" && isCountName(a.name) && !(r.plural && r.selector == a.name))
          fail(c, m.line, m.key + ": the count {" + a.name + "} picks no plural form");
    }
  }
  for (const Message& r : ref.messages)
    if (!c.index.count(r.key)) fail(c, 0, "the key '" + r.key + "' is missing");
}

std::string literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch < 0x20 || ch >= 0x7f || ch == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// A key that is a C++ keyword gets a trailing underscore as its member name (`delete_`).
std::string member(const std::string& key) {
  static const std::set<std::string> keywords = {
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
      "class", "concept", "const", "continue", "default", "delete", "do", "double", "else",
      "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
      "inline", "int", "long", "mutable", "namespace", "new", "not", "operator", "or",
      "private", "protected", "public", "register", "requires", "return", "short", "signed",
      "sizeof", "static", "struct", "switch", "template", "this", "throw", "true", "try",
      "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
      "volatile", "while", "xor"};
  return keywords.count(key) ? key + "_" : key;
}

std::string capitalised(const std::string& s) {
  std::string out = s;
  out[0] = static_cast<char>(toupper(static_cast<unsigned char>(out[0])));
  if (out.size() > 1) out[1] = static_cast<char>(tolower(static_cast<unsigned char>(out[1])));
  return out;
}

std::string paramType(const Arg& a) {
  if (a.type == "int") return "qint64";
  if (a.type == "value") return "const QVariant&";
  return "const QString&";
}

std::string paramList(const Message& m) {
  std::string out;
  for (const Arg& a : m.args) out += (out.empty() ? "" : ", ") + paramType(a) + " " + a.name;
  return out;
}

bool writeIfChanged(const std::string& path, const std::string& content) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::stringstream ss;
      ss << old.rdbuf();
      if (ss.str() == content) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

void emit(const std::string& dir, const std::vector<Catalogue>& cats) {
  const Catalogue& ref = cats[0];
  std::ostringstream h;
  h << "// Generated by l10n_gen from app/l10n/catalogue; do not edit.\n#pragma once\n\n"
       "#include <QString>\n#include <QVariant>\n\n#include \"app/l10n/catalogue.h\"\n\n"
       "namespace tk {\nclass Element;\nusing BuildContext = Element;\n}  // namespace tk\n\n"
       "namespace ov {\n\n"
       "// The message table of one language: one getter per constant message, one method per\n"
       "// message with values. Tables hold nothing but their language and are cheap to copy.\n"
       "class AppLocalizations {\npublic:\n"
       "  // The table of the localization scope above a view (registers a dependency); a view\n"
       "  // outside every scope is a programming error. Defined with the views\n"
       "  // (app/common/ui/app_localizations_scope.cpp): code without a view never calls it.\n"
       "  static AppLocalizations of(tk::BuildContext& context);\n\n"
       "  // The canonical language code the table was made for (\"en\", \"es\", …).\n"
       "  const QString& localeName() const { return _localeName; }\n"
       "  l10n::Language tableLanguage() const { return _language; }\n\n";
  for (size_t i = 0; i < ref.messages.size(); ++i) {
    const Message& m = ref.messages[i];
    h << "  QString " << member(m.key) << "(" << paramList(m) << ") const;\n";
  }
  h << "\nprotected:\n  AppLocalizations(l10n::Language language, QString localeName)\n"
       "      : _language(language), _localeName(std::move(localeName)) {}\n\nprivate:\n"
       "  l10n::Language _language;\n  QString _localeName;\n};\n\n";
  for (const Catalogue& c : cats) {
    std::string cls = "AppLocalizations" + capitalised(c.language);
    h << "class " << cls << " final : public AppLocalizations {\npublic:\n  explicit " << cls
      << "(QString localeName = QStringLiteral(\"" << c.language << "\"))\n      : AppLocalizations(l10n::Language::"
      << c.language << ", std::move(localeName)) {}\n};\n\n";
  }
  h << "}  // namespace ov\n";

  std::ostringstream s;
  s << "// Generated by l10n_gen from app/l10n/catalogue; do not edit.\n"
       "#include \"app/l10n/l10n.h\"\n\n#include <array>\n\nnamespace ov {\nnamespace l10n {\n"
       "namespace {\n\n";
  for (size_t i = 0; i < ref.messages.size(); ++i) {
    const Message& m = ref.messages[i];
    if (m.args.empty()) continue;
    s << "const char* const kArgs" << i << "[] = {";
    for (const Arg& a : m.args) s << literal(a.name) << ", ";
    s << "};\n";
  }
  s << "\nconst MessageInfo kInfos[] = {\n";
  for (size_t i = 0; i < ref.messages.size(); ++i) {
    const Message& m = ref.messages[i];
    int selector = -1;
    for (size_t a = 0; a < m.args.size(); ++a)
      if (m.plural && m.args[a].name == m.selector) selector = static_cast<int>(a);
    s << "    {" << literal(m.key) << ", " << (m.args.empty() ? "nullptr" : "kArgs" + std::to_string(i))
      << ", " << m.args.size() << ", " << selector << "},\n";
  }
  s << "};\n\n";
  for (const Catalogue& c : cats) {
    s << "const MessageForms kForms_" << c.language << "[] = {\n";
    for (const Message& r : ref.messages) {
      const Message& m = c.messages[c.index.at(r.key)];
      s << "    {";
      if (m.plural) {
        s << literal(m.before) << ", {";
        for (int f = 0; f < kFormCount; ++f) s << (m.hasForm[f] ? literal(m.forms[f]) : "nullptr") << ", ";
        s << "}, " << literal(m.after);
      } else {
        s << "\"\", {nullptr, nullptr, nullptr, nullptr, nullptr, " << literal(m.text) << "}, \"\"";
      }
      s << "},\n";
    }
    s << "};\n\n";
  }
  s << "const bool kTranslated[] = {";
  for (const Catalogue& c : cats) s << (c.path.empty() ? "false" : "true") << ", ";
  s << "};\n\n";
  s << "const MessageForms* const kTables[] = {";
  for (const Catalogue& c : cats) s << "kForms_" << c.language << ", ";
  s << "};\n\n}  // namespace\n\n"
       "std::span<const MessageInfo> messageInfos() { return kInfos; }\n\n"
       "bool isTranslated(Language language) { return kTranslated[static_cast<int>(language)]; }\n\n"
       "const MessageForms& messageForms(Language language, int index) {\n"
       "  return kTables[static_cast<int>(language)][index];\n}\n\n}  // namespace l10n\n\n";
  for (size_t i = 0; i < ref.messages.size(); ++i) {
    const Message& m = ref.messages[i];
    s << "QString AppLocalizations::" << member(m.key) << "(" << paramList(m) << ") const {\n";
    if (m.args.empty()) {
      s << "  return l10n::formatMessage(_language, " << i << ", {}, 0);\n}\n";
      continue;
    }
    s << "  const std::array<QString, " << m.args.size() << "> values{";
    std::string count = "0";
    for (const Arg& a : m.args) {
      if (a.type == "int") s << "QString::number(" << a.name << "), ";
      else if (a.type == "value") s << a.name << ".toString(), ";
      else s << a.name << ", ";
      if (m.plural && a.name == m.selector) count = a.name;
    }
    s << "};\n  return l10n::formatMessage(_language, " << i << ", values, " << count << ");\n}\n";
  }
  s << "\n}  // namespace ov\n";
  if (!writeIfChanged(dir + "/l10n.h", h.str()) || !writeIfChanged(dir + "/l10n_tables.cpp", s.str()))
    errors.push_back(dir + ": cannot write the generated tables");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: l10n_gen OUT_DIR LANG=CATALOGUE...\n");
    return 2;
  }
  std::vector<Catalogue> cats;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "l10n_gen: expected LANG=CATALOGUE, got %s\n", argv[i]);
      return 2;
    }
    Catalogue c;
    c.language = a.substr(0, eq);
    c.path = a.substr(eq + 1);
    cats.push_back(std::move(c));
  }
  for (Catalogue& c : cats)
    if (!c.path.empty()) parse(c);
  if (cats[0].path.empty()) errors.push_back("the reference catalogue is missing");
  if (errors.empty()) {
    for (const Message& m : cats[0].messages)
      if (!m.declaresArgs && m.plural) fail(cats[0], m.line, m.key + ": a plural message declares no values");
    for (Catalogue& c : cats) {
      if (c.path.empty()) {
        c.messages = cats[0].messages;
        c.index = cats[0].index;
      } else {
        check(cats[0], c);
      }
    }
  }
  if (errors.empty()) emit(argv[1], cats);
  for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  return errors.empty() ? 0 : 1;
}
