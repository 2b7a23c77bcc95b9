#include "app/common/ui/own_package_icon.h"

#include "app/providers/global_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"

#include <QPointer>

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
  void dispose() override { _generation = std::make_shared<int>(0); }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const OwnPackageIcon& w = widget();
    tk::WidgetRef icon;
    if (_image) icon = packageIconImage(_image, w.size);
    else if (_pending) icon = tk::make<tk::SizedBox>(w.size, w.size);
    return w.builder ? w.builder(context, icon) : icon;
  }

 private:
  void _resolve() {
    // Each resolution is a generation: an answer for an older key, or after dispose, is dropped.
    const int generation = ++*_generation;
    _image = nullptr;
    _pending = false;
    const QString key = widget().iconKey;
    if (key.isEmpty()) return;
    const std::shared_ptr<AppIconSource> source = globalState().container().read(packageIconSourceProvider);
    if (!source) return;
    if (const std::optional<AppIcon> cached = source->getCachedOwnPackageIcon(key)) {
      _image = *cached;
      return;
    }
    _pending = true;
    [](OwnPackageIconState* self, std::weak_ptr<int> current, int generation, std::shared_ptr<AppIconSource> source,
       QString key) -> QCoro::Task<void> {
      AppIcon icon;
      try {
        icon = co_await source->getOwnPackageIcon(key);
      } catch (...) {
        // The source logs its own failures; the view shows none.
      }
      const std::shared_ptr<int> alive = current.lock();
      if (!alive || *alive != generation) co_return;
      self->_arrived(icon);
    }(this, _generation, generation, source, key);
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
  std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> OwnPackageIcon::createState() const { return std::make_unique<OwnPackageIconState>(); }

}  // namespace ov
