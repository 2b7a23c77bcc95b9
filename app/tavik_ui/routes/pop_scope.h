#pragma once
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>

namespace tavik {

// Makes leaving a page ask first: while it has a handler, the page's route refuses pop requests
// that would leave it (the system back action, the navigator's maybe-pop, a drag back), asks the
// handler, and pops only when it answers true, then awaits `afterPop`. Open back layers are
// closed first without asking. A direct pop by code is not asked about.
class PopGuard final : public tk::StatefulWidget {
 public:
  using Handler = std::function<tk::Future<bool>(tk::BuildContext&)>;
  using AfterPop = std::function<tk::Future<tk::Unit>()>;
  PopGuard(tk::WidgetRef child, Handler handler = {}, AfterPop afterPop = {}, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)), handler(std::move(handler)),
        afterPop(std::move(afterPop)) {}
  tk::WidgetRef child;
  Handler handler;
  AfterPop afterPop;
  std::unique_ptr<tk::StateBase> createState() const override;
  // A handler that runs `onBack` and keeps the page (a selection cleared by back, say).
  static Handler staying(std::function<void()> onBack) {
    return [onBack = std::move(onBack)](tk::BuildContext&) {
      onBack();
      tk::Completer<bool> stay;
      stay.complete(false);
      return stay.future();
    };
  }
};

// A temporary mode of a page (a search field, an edit mode) that a back request closes first:
// while the scope is built on an active page its route holds a local history entry, and a pop
// request removes that entry and calls `onBack` instead of leaving the page. Layers close newest
// first.
class BackLayerScope final : public tk::StatefulWidget {
 public:
  BackLayerScope(tk::WidgetRef child, std::function<void()> onBack, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)), onBack(std::move(onBack)) {}
  tk::WidgetRef child;
  std::function<void()> onBack;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _BackLayerScopeState final : public tk::State<BackLayerScope> {
 public:
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext&) override { return widget().child; }
  bool registered() const { return _entry != nullptr; }

 private:
  void detach();
  void handleRemove();
  std::weak_ptr<tk::Route> _route;
  tk::ModalRoute* _routeSeen = nullptr;  // compared only
  tk::LocalHistoryEntryRef _entry;
  bool _removing = false;
  bool _active = true;
  bool _seen = false;
  int _generation = 0;
};

}  // namespace tavik
