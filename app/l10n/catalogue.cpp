/*
 * Turns a message index, its values and a count into finished text. A plural message first gets
 * its form from the count, by ICU's category for the language, and then its fixed text and form
 * are filled in one after the other; a plain message is filled directly.
 */
#include "app/l10n/catalogue.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <array>
#include <cstring>
#include <memory>

namespace ov::l10n {

namespace {

// Indexed by Language, so the order must match that enum.
const char* const kCodes[kLanguageCount] = {"en", "es", "fr", "ja", "ko", "ru", "zh"};

// CLDR's rules, one instance per language for the life of the process.
const icu::PluralRules* rulesOf(Language language) {
  static const auto rules = [] {
    std::array<std::unique_ptr<icu::PluralRules>, kLanguageCount> all;
    for (int i = 0; i < kLanguageCount; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      all[size_t(i)].reset(icu::PluralRules::forLocale(icu::Locale(kCodes[i]), status));
      // A language whose rules fail to load keeps a null entry, which pluralCategory answers with
      // the other form.
      if (U_FAILURE(status)) all[size_t(i)].reset();
    }
    return all;
  }();
  return rules[size_t(language)].get();
}

void appendFilled(QString& out, const char* text, const MessageInfo& info,
                  std::span<const QString> values) {
  const char* p = text;
  while (*p) {
    const char* open = std::strchr(p, '{');
    if (!open) {
      out += QString::fromUtf8(p);
      return;
    }
    out += QString::fromUtf8(p, open - p);
    // The table generator refuses a text with an unpaired brace, so a closing one is found here.
    const char* close = std::strchr(open, '}');
    const auto name = std::string_view(open + 1, size_t(close - open - 1));
    // Values are appended as they are and not scanned again, so braces inside a value stay
    // literal. A name without a value adds nothing.
    for (int i = 0; i < info.argCount && size_t(i) < values.size(); ++i)
      if (name == info.args[i]) out += values[size_t(i)];
    p = close + 1;
  }
}

}  // namespace

QString languageCode(Language language) { return QString::fromLatin1(kCodes[int(language)]); }

PluralForm pluralCategory(Language language, qint64 count) {
  const icu::PluralRules* rules = rulesOf(language);
  if (!rules) return PluralForm::other;
  // Whole numbers up to 2^53 are exact as doubles, which is all the rules need.
  const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
  static const char16_t* const kNames[] = {u"zero", u"one", u"two", u"few", u"many", u"other"};
  for (int f = 0; f < kPluralFormCount; ++f)
    if (keyword == icu::UnicodeString(kNames[f])) return PluralForm(f);
  return PluralForm::other;
}

const char* chooseForm(const MessageForms& forms, Language language, qint64 count) {
  // Japanese puts 1 in the other category, so a one form given there is reached only by this test.
  // In Russian 21 is in the one category and gets that form through the lookup below.
  if (count == 1 && forms.forms[int(PluralForm::one)]) return forms.forms[int(PluralForm::one)];
  const char* chosen = forms.forms[int(pluralCategory(language, count))];
  return chosen ? chosen : forms.forms[int(PluralForm::other)];
}

QString formatMessage(Language language, int index, std::span<const QString> values, qint64 count) {
  const MessageInfo& info = messageInfos()[size_t(index)];
  const MessageForms& forms = messageForms(language, index);
  // Plain messages keep their whole text in the other slot, and the count is ignored.
  if (info.selector < 0) {
    QString out;
    appendFilled(out, forms.forms[int(PluralForm::other)], info, values);
    return out;
  }
  QString out;
  appendFilled(out, forms.before, info, values);
  appendFilled(out, chooseForm(forms, language, count), info, values);
  appendFilled(out, forms.after, info, values);
  return out;
}

}  // namespace ov::l10n
