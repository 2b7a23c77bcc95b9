#include "app/tavik_ui/builders/memo_builder.h"

namespace tavik {

namespace {

// The built child of a width builder: calls the builder with the width it was made for.
class WidthBuilt final : public tk::StatelessWidget {
 public:
  WidthBuilt(double width, std::shared_ptr<const WidthBuilder::Builder> builder) : width(width), builder(std::move(builder)) {}
  double width;
  std::shared_ptr<const WidthBuilder::Builder> builder;
  tk::WidgetRef build(tk::BuildContext& context) const override { return (*builder)(context, width); }
};

}  // namespace

std::unique_ptr<tk::StateBase> MemoBuilder::createState() const { return std::make_unique<MemoBuilderState>(); }

void MemoBuilderState::didUpdateWidget(const tk::Widget& old) {
  if (static_cast<const MemoBuilder&>(old).dependencies != widget().dependencies) _cached = nullptr;
}

void MemoBuilderState::didChangeDependencies() {
  tk::State<MemoBuilder>::didChangeDependencies();
  _cached = nullptr;
}

tk::WidgetRef MemoBuilderState::build(tk::BuildContext& context) {
  // The same child object tells the framework that nothing below needs a rebuild.
  if (!_cached) _cached = widget().builder(context);
  return _cached;
}

std::unique_ptr<tk::StateBase> WidthBuilder::createState() const { return std::make_unique<WidthBuilderState>(); }

tk::WidgetRef WidthBuilderState::build(tk::BuildContext&) {
  return tk::make<tk::LayoutBuilder>([this](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const auto& builder = widget().builder;
    if (_last && _lastWidth == c.maxWidth && _lastBuilder == builder) return _last;
    _last = tk::make<WidthBuilt>(c.maxWidth, builder);
    _lastWidth = c.maxWidth;
    _lastBuilder = builder;
    return _last;
  });
}

}  // namespace tavik
