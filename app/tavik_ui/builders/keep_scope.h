#pragma once
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/keep_alive.h"

namespace tavik {

// Keeps its subtree alive when the lazy list holding it would drop it out of view (a page keeps
// its scroll offset and state while another is shown).
class KeepScope final : public tk::StatefulWidget {
 public:
  explicit KeepScope(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _KeepContainerState final : public tk::State<KeepScope> {
 public:
  void deactivate() override { _client.release(); }
  void dispose() override { _client.release(); }
  // Asks again whenever it builds without a live request.
  tk::WidgetRef build(tk::BuildContext& context) override {
    _client.update(context, true);
    return widget().child;
  }

 private:
  tk::KeepAliveClient _client;
};

inline std::unique_ptr<tk::StateBase> KeepScope::createState() const { return std::make_unique<_KeepContainerState>(); }

}  // namespace tavik
