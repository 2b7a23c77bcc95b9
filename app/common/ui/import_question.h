#pragma once

// The question before a subscription handed over by a later start of the program is imported:
// "Import" or "Cancel" in a message dialog. One question is open at a time; a link handed over
// while it is open replaces any other waiting one and is asked once the open one is answered.
// Links that arrive before the window can show dialogs wait for `ready`.

#include <QUrl>

#include "app/tavik_ui/guard/view_guard.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class Dialogs;

class ImportQuestion final {
 public:
  // `dialogs` null: the shared instance at each question. `import` takes each confirmed link.
  ImportQuestion(Dialogs* dialogs, std::function<void(const QUrl&)> import);
  ~ImportQuestion() = default;
  ImportQuestion(const ImportQuestion&) = delete;
  ImportQuestion& operator=(const ImportQuestion&) = delete;

  void offer(const QUrl& url);
  // The window can show dialogs from now on.
  void ready();
  std::optional<QUrl> waiting() const { return _waiting; }

  // The question's text for `url`: its address without the user part and the query, which may
  // carry a token.
  static QString questionFor(const QUrl& url);

 private:
  void askNext();
  Dialogs& dialogs() const;

  Dialogs* _dialogs;
  std::function<void(const QUrl&)> _import;
  std::optional<QUrl> _waiting;
  bool _ready = false;
  bool _asking = false;
  tavik::ViewGuard _guard;
};

}  // namespace ov
