/*
 * Builds list rows for settings that are switched or typed in, and writes the user's changes back
 * through the item's own write(). For text, validation and the change check both use the
 * normalized form, so what is checked is also what gets stored.
 */
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/state_scope.h"

namespace ov {

tk::WidgetRef ConfigToggleItem::buildItem(StateWatches&, const tk::BuildContext& context, const AppLocalizations& messages, const bool& value) const {
  // The callbacks share ownership of the item, so it outlives a rebuild that drops it. The
  // container is held by plain pointer and must outlive the row.
  auto self = std::static_pointer_cast<const ConfigToggleItem>(shared_from_this());
  ProviderContainer* container = &StateScope::containerOf(context);
  auto row = ListItem::toggle(titleOf(messages), value, [self, container](bool next) { self->write(*container, next); });
  row->leading = leading;
  row->minTileHeight = minTileHeight;
  return row;
}

std::optional<QString> ConfigTextItem::_normalize(const std::optional<QString>& text) const {
  if (!text) return std::nullopt;
  if (!normalizer) return text;
  // A normalizer that returns none leaves the text as typed.
  return normalizer(*text).value_or(*text);
}

std::optional<QString> ConfigTextItem::validate(const QString& text, const AppLocalizations& messages) const {
  const std::optional<QString> normalized = _normalize(text);
  // Emptiness is judged after normalizing: with trimmedText, two spaces count as empty. The
  // validator therefore never sees an empty text.
  if (normalized && !normalized->isEmpty()) return validator ? validator(normalized, messages) : std::nullopt;
  if (allowEmpty) return std::nullopt;
  return messages.emptyTip(label(messages));
}

// None means there is nothing to write: either no result came back or the normalized text equals
// the current one. With trimming, " a " over "a" writes nothing.
std::optional<QString> ConfigTextItem::changeFor(const std::optional<QString>& result, const QString& current) const {
  const std::optional<QString> normalized = _normalize(result);
  if (!normalized || *normalized == current) return std::nullopt;
  return normalized;
}

tk::WidgetRef ConfigTextItem::buildItem(StateWatches&, const tk::BuildContext& context, const AppLocalizations& messages, const QString& value) const {
  auto self = std::static_pointer_cast<const ConfigTextItem>(shared_from_this());
  ProviderContainer* container = &StateScope::containerOf(context);
  const QString title = label(messages);
  _InputAction input;
  input.title = title;
  input.value = value;
  input.maxLength = maxLength;
  input.keyboardType = keyboardType;
  input.obscureText = secret;
  input.validator = [self, messages](const QString& text) { return self->validate(text, messages); };
  // The result is compared with the value this row was built with, not with one read again when
  // the input ends.
  input.onChanged = [self, container, value](const std::optional<QString>& result) {
    if (const std::optional<QString> next = self->changeFor(result, value)) self->write(*container, *next);
  };
  // An empty value shows no text at all, so an unset secret has no mask.
  auto shown = value.isEmpty() ? nullptr : tk::make<tk::Text>(secret ? secretMask() : value);
  auto row = ListItem::input(tk::make<tk::Text>(title), std::move(shown), std::move(input));
  row->leading = leading;
  row->minTileHeight = minTileHeight;
  return row;
}

// The mask has eight bullets whatever the secret's length, so the row doesn't reveal how long it
// is.
const QString& secretMask() {
  static const QString mask(8, QChar(0x2022));  // bullets
  return mask;
}

// Returns a value even for blank text, where it is the empty string, so _normalize() doesn't fall
// back to the untrimmed input.
std::optional<QString> trimmedText(const QString& text) { return text.trimmed(); }

}  // namespace ov
