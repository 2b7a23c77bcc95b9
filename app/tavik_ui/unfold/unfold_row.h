#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/widgets/component.h"

#include <functional>

namespace tavik {

// A cell of an unfolding section, built only once the unfolding reaches it: while `motion`'s
// value has not passed `threshold` it is an empty box; the first time it does, the builder's
// content appears, and stays while the cell exists (a folding section keeps its cells).
class UnfoldRow final : public tk::StatefulWidget {
 public:
  UnfoldRow(tk::AnimationRef<double> motion, double threshold, std::function<tk::WidgetRef(tk::BuildContext&)> builder,
            tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), motion(std::move(motion)), threshold(threshold), builder(std::move(builder)) {}
  tk::AnimationRef<double> motion;
  double threshold;
  std::function<tk::WidgetRef(tk::BuildContext&)> builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class UnfoldRowState final : public tk::State<UnfoldRow> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool built() const { return _built; }

 private:
  bool due() const;
  void listen();
  void unlisten();
  void handleTick();
  tk::AnimationRef<double> _listening;
  tk::ListenerId _id = 0;
  bool _built = false;
};

}  // namespace tavik
