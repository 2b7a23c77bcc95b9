#pragma once
#include "toolkit/widgets/inherited.h"

#include <QString>

namespace tavik {

// The label a row shows beside its input: the fields below take it as the name readers give
// them, since the visible label is the row's text, not the field's.
class FieldLabel final : public tk::InheritedWidget {
 public:
  FieldLabel(QString label, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), label(std::move(label)) {}
  QString label;

  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest label (the caller rebuilds when it changes); empty without one.
  static QString of(tk::BuildContext& context);
};

}  // namespace tavik
