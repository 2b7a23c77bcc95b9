#pragma once

// The text of a colour as six hexadecimal digits: what the hex colour field accepts and shows.
// Colours are ARGB values.

#include <QString>

#include <cstdint>
#include <optional>

namespace ov {

// The field's input filters in order: hexadecimal digits only, at most six, upper-cased.
QString filterHexColorInput(const QString& text);

// The opaque colour of exactly six hexadecimal digits; none otherwise.
std::optional<std::uint32_t> parseHexColor(const QString& text);

// Six upper-case digits of red, green and blue; alpha ignored.
QString hexDigitsOf(std::uint32_t argb);

}  // namespace ov
