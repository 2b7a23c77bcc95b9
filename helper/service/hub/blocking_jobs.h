#pragma once

#include <functional>

#include "helper/service/hub/asio.h"
#include "helper/service/hub/reply.h"

namespace ovhelper {

// Runs `job` on the pool for blocking work and completes on the awaiting side's executor with
// its reply, so that no serving thread waits. The job must not throw.
template <class Token>
auto asyncRunBlocking(asio::thread_pool& pool, std::function<Reply()> job, Token&& token) {
  return asio::async_initiate<Token, void(Reply)>(
      [&pool](auto handler, std::function<Reply()> work) {
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(pool, [handler = std::move(handler), work = std::move(work), guard = std::move(guard)]() mutable {
          Reply reply = work();
          auto executor = guard.get_executor();
          asio::dispatch(executor, [handler = std::move(handler), reply = std::move(reply)]() mutable {
            handler(std::move(reply));
          });
        });
      },
      token, std::move(job));
}

}  // namespace ovhelper
