#pragma once
#include "toolkit/widgets/inherited.h"

#include <QRegularExpression>
#include <QString>
#include <memory>

namespace tavik {

// Tells the kit's text drawing which runs of a text are emoji (each match of `pattern` is one
// emoji sequence) and which family draws them. Without a scope texts draw emoji in their
// regular font and split no runs.
class EmojiFont final : public tk::InheritedWidget {
 public:
  EmojiFont(QString fontFamily, std::shared_ptr<const QRegularExpression> pattern, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), fontFamily(std::move(fontFamily)), pattern(std::move(pattern)) {}
  QString fontFamily;
  // Compared by object: a new pattern object notifies even when it reads the same.
  std::shared_ptr<const QRegularExpression> pattern;

  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest scope (the caller rebuilds when it changes), or null.
  static const EmojiFont* of(tk::BuildContext& context);
};

}  // namespace tavik
