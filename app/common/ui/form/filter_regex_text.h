#pragma once

// One filter expression on one line: footnote size in a monospaced face, the theme's tertiary
// colour, cut with an ellipsis.

#include <QString>

#include "toolkit/widgets/component.h"

namespace ov {

class FilterRegexText final : public tk::StatelessWidget {
 public:
  explicit FilterRegexText(QString filter, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), filter(std::move(filter)) {}
  QString filter;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The app's monospaced family; fontconfig falls back to the system's monospace face.
  static constexpr const char* kMonospaceFamily = "JetBrains Mono";
};

}  // namespace ov
