#pragma once

// The language choice of the tools page: the choices offered, their labels, which one is current
// for a stored locale text, and the text a choice stores.

#include <QString>

#include <optional>
#include <vector>

#include "app/l10n/locale.h"

namespace ov {

// None is the default choice: the interface follows the system's languages.
using LocaleChoice = std::optional<Locale>;

// The default choice, then the seven table languages by language code alone, in table order.
const std::vector<LocaleChoice>& localeChoices();

// "Default" (in the current language) for the default choice, else the language's name in that
// language itself.
QString localeChoiceLabel(const LocaleChoice& choice);

// The choice marked current for the stored text: the default one for none, else the supported
// locale the stored one resolves to (an unsupported language resolves to English).
LocaleChoice currentLocaleChoice(const std::optional<QString>& stored);

// What choosing `choice` stores: its text form ("ja"), or none for the default choice.
std::optional<QString> storedLocaleOf(const LocaleChoice& choice);

}  // namespace ov
