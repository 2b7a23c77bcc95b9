#pragma once

// The text editor.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The font size of the text editor.
enum class EditorFontSize { standard, large, extraLarge };

// The language of a text shown in the editor or a body view.
enum class Language { yaml, javaScript, json, ini, xml, text };

template <>
struct EnumTraits<EditorFontSize> {
  static constexpr std::string_view typeName = "EditorFontSize";
  static constexpr std::array<EnumEntry<EditorFontSize>, 3> entries{{
      {EditorFontSize::standard, "standard", "standard"},
      {EditorFontSize::large, "large", "large"},
      {EditorFontSize::extraLarge, "extraLarge", "extraLarge"}}};
};

template <>
struct EnumTraits<Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<EnumEntry<Language>, 6> entries{{
      {Language::yaml, "yaml", "yaml"},
      {Language::javaScript, "javaScript", "javaScript"},
      {Language::json, "json", "json"},
      {Language::ini, "ini", "ini"},
      {Language::xml, "xml", "xml"},
      {Language::text, "text", "text"}}};
};

// The point size the text editor uses.
qint64 editorFontSize(EditorFontSize size);

}  // namespace ov
