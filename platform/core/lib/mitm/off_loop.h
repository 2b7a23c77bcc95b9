#pragma once

// What the interception's exchanges and its scheduled scripts share: work run on the script
// threads, and the module resources that scripts and answers are read from.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <string>

namespace ovplat::core {

// Runs `work` on `pool`; the awaiting coroutine resumes on `executor` with its result.
template <class R, class F>
auto onPool(boost::asio::thread_pool& pool, boost::asio::any_io_executor executor, F work) {
  namespace asio = boost::asio;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [&pool, executor](auto handler, F job) {
        asio::post(pool, [executor, job = std::move(job), handler = std::move(handler)]() mutable {
          R r = job();
          asio::post(executor, [handler = std::move(handler), r = std::move(r)]() mutable { handler(std::move(r)); });
        });
      },
      asio::use_awaitable, std::move(work));
}

// A stored module resource of `folder` (a plain file name, checked when the lines were read),
// at most `limit` bytes; none with `why` when it cannot be read or is larger.
std::optional<std::string> readModuleResource(const std::string& folder, const std::string& name, size_t limit, std::string& why);

}  // namespace ovplat::core
