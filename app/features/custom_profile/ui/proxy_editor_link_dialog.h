#pragma once

// The proxy editor's quick edit: the proxy as one share link in a small dialog, replaced by
// another link the core decodes. It closes with the definition the submit handler yields, or
// with nothing when the link is unchanged or the dialog is dismissed.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/json.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

// From the entered text to a definition; fails with a message for the user.
using ShareLinkSubmit = std::function<QCoro::Task<Json>(QString)>;

class _ShareLinkDialog final : public tk::StatefulWidget {
 public:
  _ShareLinkDialog(QString initialLink, ShareLinkSubmit onSubmit, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), initialLink(std::move(initialLink)), onSubmit(std::move(onSubmit)) {}
  QString initialLink;  // empty when the proxy has no link form
  ShareLinkSubmit onSubmit;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ShareLinkDialogState final : public tk::State<_ShareLinkDialog> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::TextEditingController& controller() { return *_controller; }
  bool busy() const { return _busy; }
  const std::optional<QString>& error() const { return _error; }
  // "Confirm": one submit at a time; the unchanged link closes without asking the core.
  QCoro::Task<void> submit();

 private:
  std::unique_ptr<tk::TextEditingController> _controller;
  std::optional<QString> _error;
  bool _busy = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
