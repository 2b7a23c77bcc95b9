#pragma once

// The disclaimer: an introduction card and six numbered terms in a centred column at most 720
// wide. Read from the tools page it is an ordinary page. Asked for consent at start-up it carries
// a bar with "Exit" and "Agree" below the scrolling terms, and follows the view mode while open:
// narrow, a page with the title in its bar and two half-width buttons; wide, the whole window
// one surface with the title at the head of the list and the two buttons at the right end.
//
// requestDisclaimerConsent pushes the consent form on the root navigator. It stores nothing and
// exits nothing: the start-up does either with its answer.

#include <QString>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace ov {

class DisclaimerView final : public tk::StatefulWidget {
 public:
  explicit DisclaimerView(bool requestsConsent = false, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), requestsConsent(requestsConsent) {}
  bool requestsConsent;  // the start-up's consent form, with the bar
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The consent form's answer: true for Agree; false for Exit, for a page closed without an
// answer, when `windowClosed` completes first, and when no root navigator exists to ask on.
tk::Future<bool> requestDisclaimerConsent(std::optional<tk::Future<tk::Unit>> windowClosed = std::nullopt);

// The gavel beside the introduction, on a card one surface level up.
class _DisclaimerIntro final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A numbered badge and the title, then the content's paragraphs.
class _DisclaimerTerm final : public tk::StatelessWidget {
 public:
  _DisclaimerTerm(int number, QString title, QString content)
      : number(number), title(std::move(title)), content(std::move(content)) {}
  int number;  // 1-based
  QString title, content;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class _TermParagraphs final : public tk::StatelessWidget {
 public:
  explicit _TermParagraphs(QString content) : content(std::move(content)) {}
  QString content;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The scrolling body over the consent bar, which stays in view.
class _ConsentLayout final : public tk::StatelessWidget {
 public:
  _ConsentLayout(double sideMargin, bool compact, tk::WidgetRef child)
      : sideMargin(sideMargin), compact(compact), child(std::move(child)) {}
  double maxWidth = 720;
  double sideMargin;  // 16 compact, 24 wide
  bool compact;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Exit and Agree: half the width each when compact, else at the end. They close the page with
// false and true.
class _ConsentBar final : public tk::StatelessWidget {
 public:
  _ConsentBar(double sideMargin, bool compact) : sideMargin(sideMargin), compact(compact) {}
  double maxWidth = 720;
  double sideMargin;
  bool compact;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
