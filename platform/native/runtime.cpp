/*
 * Posts messages to the host and runs jobs on worker threads. Workers::run queues a job under the
 * mutex and wakes a thread; loop takes jobs from the front and runs them unlocked, so several may
 * run at once and finish out of order. shutdown sets a flag, lets the queue drain and joins the
 * threads.
 */
#include "platform/native/runtime.h"

#include <charconv>
#include <string>

#include "platform/native/wire.h"

namespace ovplat::native {

namespace {
std::atomic<OrvanePostMessage> installedPost{nullptr};
}

void Poster::install(OrvanePostMessage post) { installedPost.store(post); }

bool Poster::post(int64_t channel, const std::vector<uint8_t>& message) {
  OrvanePostMessage post = installedPost.load();
  // The host takes the length as int32_t, so a longer message is refused rather than cut.
  if (!post || message.size() > size_t(INT32_MAX)) return false;
  return post(channel, message.data(), int32_t(message.size())) != 0;
}

Workers::Workers(unsigned count) {
  for (unsigned i = 0; i < count; ++i) _threads.emplace_back([this] { loop(); });
}

Workers::~Workers() { shutdown(); }

void Workers::run(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return;
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void Workers::shutdown() {
  {
    std::lock_guard lock(_mutex);
    if (_stopping && _threads.empty()) return;
    _stopping = true;
  }
  _wake.notify_all();
  for (auto& t : _threads)
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  _threads.clear();
}

void Workers::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      // The wait ends with an empty queue only when stopping, so jobs queued before shutdown still
      // run.
      if (_jobs.empty()) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
  }
}

Workers& Workers::shared() {
  // Four threads: a slow system call (a command line tool, an icon lookup) never holds up a
  // pipe bind behind it.
  static Workers workers(4);
  return workers;
}

int64_t parseSinkChannel(const std::string& text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a", " 5" and numbers beyond int64_t are refused; "-3" passes.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw WireError("stream sink \"" + text + "\" is not a channel number");
  return value;
}

}  // namespace ovplat::native
