#pragma once

// The one guard of the work a view starts: a download, a core call, a dialog's answer, a
// callback after the frame or at the end of an animation. A view state owns one, made with
// itself (`tavik::ViewGuard _guard{this};`), and starts its work through it:
//
//   _guard.run(download(url), [this](QByteArray bytes) { setState(...); });        // a task
//   _guard.then(askName(), [this](const std::optional<QString>& name) { ... });     // a future
//   scheduler.addPostFrameCallback(_guard.bind([this](tk::Duration) { ... }));      // a callback
//   auto token = _guard.token(); co_await work; if (!token) co_return;              // a coroutine
//
// What follows the work runs only while the view is mounted; once it is disposed (or the guard
// is closed or gone) it does nothing and touches nothing. A task's failure is shown through the
// failure reporter the app installs (its dialogs service), whether or not the view is still
// there: the user asked for the work and learns that it failed. A task ended by
// `ov::ContextGone` shows nothing.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "toolkit/foundation/future.h"

namespace tk {
class StateBase;
}

namespace tavik {

struct GuardOptions {
  std::optional<QString> title;  // the alert's title and the log line's lead
  bool alert = false;            // an alert dialog instead of an error banner
};

// Where the failures of guarded work are shown: the app installs one that goes to its dialogs
// service. Until one is installed a failure is only logged.
class WorkFailures {
 public:
  virtual ~WorkFailures() = default;
  virtual void show(std::exception_ptr error, const GuardOptions& options) = 0;
};

// Installs the process-wide reporter (null: log only).
void setWorkFailures(std::shared_ptr<WorkFailures> failures);
// Shows `error` through the reporter; `ov::ContextGone` (the work's object went) shows nothing.
void reportWorkFailure(std::exception_ptr error, const GuardOptions& options = {});

class ViewGuard final {
  struct Control {
    const tk::StateBase* state;
    bool closed = false;
  };

 public:
  // `state`: the view whose mounting bounds the work; null: only close() and the guard's end do.
  explicit ViewGuard(const tk::StateBase* state = nullptr) : _control(std::make_shared<Control>(Control{state})) {}
  ~ViewGuard() { close(); }
  ViewGuard(const ViewGuard&) = delete;
  ViewGuard& operator=(const ViewGuard&) = delete;

  // Cheap to copy; answers whether what follows may still run.
  class Token {
   public:
    Token() = default;
    bool alive() const;
    explicit operator bool() const { return alive(); }

   private:
    friend class ViewGuard;
    explicit Token(std::weak_ptr<const Control> control) : _control(std::move(control)) {}
    std::weak_ptr<const Control> _control;
  };

  Token token() const { return Token(_control); }
  bool alive() const { return token().alive(); }
  // From here on nothing bound to the guard runs (for owners that are not a view state).
  void close() { _control->closed = true; }
  // What was bound so far no longer runs; what is bound from now on does (a newer request
  // replaces the one in flight).
  void renew() {
    const tk::StateBase* state = _control->state;
    close();
    _control = std::make_shared<Control>(Control{state});
  }

  // `f` as a callback that does nothing once the view is gone.
  template <class F>
  auto bind(F f) const {
    return [token = token(), f = std::move(f)](auto&&... args) mutable {
      if (token) f(std::forward<decltype(args)>(args)...);
    };
  }

  // `f` with the future's value, while the view is mounted.
  template <class T, class F>
  void then(const tk::Future<T>& future, F f) const {
    future.then(bind(std::move(f)));
  }

  // Runs `task` to its end; `onDone` gets its value while the view is mounted. A failure of the
  // task or of `onDone` goes to the reporter.
  template <class T, class F>
  void run(QCoro::Task<T> task, F onDone, GuardOptions options = {}) const {
    guarded(token(), std::move(task), std::move(onDone), std::move(options));
  }
  void run(QCoro::Task<void> task, GuardOptions options = {}) const {
    guarded(token(), std::move(task), [] {}, std::move(options));
  }

 private:
  template <class T, class F>
  static QCoro::Task<void> guarded(Token token, QCoro::Task<T> task, F onDone, GuardOptions options) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (token) onDone();
      } else {
        T value = co_await std::move(task);
        if (token) onDone(std::move(value));
      }
    } catch (...) {
      reportWorkFailure(std::current_exception(), options);
    }
  }

  std::shared_ptr<Control> _control;
};

}  // namespace tavik
