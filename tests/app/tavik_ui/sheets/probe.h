#pragma once
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// Keeps the context it is built in, showing `child` (or filling its room without one).
class Probe final : public tk::StatelessWidget {
 public:
  explicit Probe(tk::BuildContext** into, tk::WidgetRef child = nullptr) : into(into), child(std::move(child)) {}
  tk::BuildContext** into;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return child ? child : tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  }
};

}  // namespace tavik
