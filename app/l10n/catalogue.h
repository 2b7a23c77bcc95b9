#pragma once

#include <QString>

#include <span>

namespace ov::l10n {

// The languages of the message tables, in the order of the supported locales.
enum class Language { en, es, fr, ja, ko, ru, zh };
inline constexpr int kLanguageCount = 7;

// The language code of a table language ("en" … "zh").
QString languageCode(Language language);

// Plural forms by CLDR category, in this order.
enum class PluralForm { zero, one, two, few, many, other };
inline constexpr int kPluralFormCount = 6;

// One message of one language as the catalogue gives it: a plain message has only the other
// form; a plural one has the forms it needs (nullptr where it has none) and the fixed text
// around them. Texts are UTF-8 and hold {name} placeholders of the message's values.
struct MessageForms {
  const char* before;
  const char* forms[kPluralFormCount];
  const char* after;
};

// A message key with the names of its values in call order; `selector` is the index of the
// value that picks the plural form, or -1 for a message without plural forms.
struct MessageInfo {
  const char* key;
  const char* const* args;
  int argCount;
  int selector;
};

// Every message, in catalogue order; the index is the one messageForms takes.
std::span<const MessageInfo> messageInfos();
const MessageForms& messageForms(Language language, int index);

// False for a language whose catalogue is not written yet: its table gives the English texts.
bool isTranslated(Language language);

// The CLDR plural category of a whole number in a language (through ICU's plural rules).
PluralForm pluralCategory(Language language, qint64 count);

// The form of a message for a count: exactly 1 takes the one form when there is one, else the
// form of the count's category, else the other form.
const char* chooseForm(const MessageForms& forms, Language language, qint64 count);

// The finished text of message `index`: the chosen form with its fixed text around it and each
// {name} replaced by the value of that name (values in the message's call order).
QString formatMessage(Language language, int index, std::span<const QString> values, qint64 count);

}  // namespace ov::l10n
