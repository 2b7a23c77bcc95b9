/*
 * Shows a program's own icon, fetched by key from the app's icon source. The state resolves the
 * key when it starts and again whenever the key changes: a cached answer is used at once,
 * otherwise a coroutine waits for the source and hands the result back to the state. Until then
 * build gives a blank square; with neither an image nor a pending request, it passes a null icon
 * to the builder.
 */
#include "app/common/ui/own_package_icon.h"

#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"


namespace ov {

tk::WidgetRef packageIconImage(const AppIcon& source, double size) {
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::Center>(tk::make<tk::RawImage>(source ? *source : QImage(), size)));
}

namespace {

class OwnPackageIconState final : public tk::State<OwnPackageIcon> {
 public:
  void initState() override { _resolve(); }
  void didUpdateWidget(const tk::Widget& old) override {
    if (static_cast<const OwnPackageIcon&>(old).iconKey != widget().iconKey) _resolve();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const OwnPackageIcon& w = widget();
    tk::WidgetRef icon;
    if (_image) icon = packageIconImage(_image, w.size);
    else if (_pending) icon = tk::make<tk::SizedBox>(w.size, w.size);
    return w.builder ? w.builder(context, icon) : icon;
  }

 private:
  void _resolve() {
    // An answer for an older key, or after the view is gone, is dropped.
    _guard.renew();
    _image = nullptr;
    _pending = false;
    const QString key = widget().iconKey;
    if (key.isEmpty()) return;
    const std::shared_ptr<AppIconSource> source = StateScope::containerOf(context()).read(packageIconSourceProvider);
    if (!source) return;
    // If the cached entry is itself a null icon, nothing is left pending: the builder gets null
    // and no request is made.
    if (const std::optional<AppIcon> cached = source->getCachedOwnPackageIcon(key)) {
      _image = *cached;
      return;
    }
    _pending = true;
    // The lambda captures nothing because its closure dies at the end of this statement, while
    // parameters are copied into the coroutine frame and survive the co_await.
    [](OwnPackageIconState* self, tavik::ViewGuard::Token token, std::shared_ptr<AppIconSource> source,
       QString key) -> QCoro::Task<void> {
      AppIcon icon;
      try {
        icon = co_await source->getOwnPackageIcon(key);
      } catch (...) {
        // The source logs its own failures; the view shows none.
      }
      if (!token) co_return;
      self->_arrived(icon);
    }(this, _guard.token(), source, key);
  }
  void _arrived(const AppIcon& icon) {
    if (!icon) {
      setState([&] { _pending = false; });
    } else if (icon != _image) {
      setState([&] {
        _image = icon;
        _pending = false;
      });
    }
  }

  AppIcon _image;
  bool _pending = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> OwnPackageIcon::createState() const { return std::make_unique<OwnPackageIconState>(); }

}  // namespace ov
