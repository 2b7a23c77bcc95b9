#pragma once
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/component.h"

#include <QVariant>
#include <functional>
#include <vector>

namespace tavik {

// Builds its child once and hands back the same child until one of `dependencies` changes
// (element by element, by equality) or a scope the builder read changes. A new builder alone
// keeps the child.
class MemoBuilder final : public tk::StatefulWidget {
 public:
  MemoBuilder(std::vector<QVariant> dependencies, std::function<tk::WidgetRef(tk::BuildContext&)> builder)
      : dependencies(std::move(dependencies)), builder(std::move(builder)) {}
  std::vector<QVariant> dependencies;
  std::function<tk::WidgetRef(tk::BuildContext&)> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class MemoBuilderState final : public tk::State<MemoBuilder> {
 public:
  void didUpdateWidget(const tk::Widget& old) override;
  void didChangeDependencies() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  tk::WidgetRef _cached;
};

// Hands the available width to `builder`, rebuilding only when the width (exactly) or the
// builder function object changes, not on every layout.
class WidthBuilder final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, double width)>;
  explicit WidthBuilder(std::shared_ptr<const Builder> builder) : builder(std::move(builder)) {}
  // Shared so that "the same function object" can be told apart from an equal new one.
  std::shared_ptr<const Builder> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class WidthBuilderState final : public tk::State<WidthBuilder> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  tk::WidgetRef _last;
  double _lastWidth = -1;
  std::shared_ptr<const WidthBuilder::Builder> _lastBuilder;
};

}  // namespace tavik
