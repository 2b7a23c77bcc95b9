/*
 * Holds one process-wide set of openers: a lookup that finds none builds and stores it, and a swap
 * to null makes the next lookup build it again.
 */
#include "app/common/ui/openers.h"

namespace ov {

namespace {

std::shared_ptr<ScreenOpeners>& installed() {
  static std::shared_ptr<ScreenOpeners> openers;
  return openers;
}

}  // namespace

ScreenOpeners& screenOpeners() {
  if (!installed()) installed() = std::make_shared<ScreenOpeners>(shellScreenOpeners());
  return *installed();
}

std::shared_ptr<ScreenOpeners> replaceScreenOpeners(std::shared_ptr<ScreenOpeners> next) {
  auto previous = std::move(installed());
  installed() = std::move(next);
  return previous;
}

}  // namespace ov
