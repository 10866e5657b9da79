// The caller's cancellation hook (the options' cancelled): looked at where
// the work reports progress, and the work abandoned once it says stop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "vescurve/error.h"

namespace vescurve::stages {

// Thrown by poll through the work, caught by cancellable at the entry
// point; never seen outside the library.
struct stopped_work {};

// Throws stopped_work when the hook says stop.
inline void poll(const std::function<bool()>& cancelled) {
  if (cancelled && cancelled()) throw stopped_work{};
}

// The failure of a cancelled call.
inline error cancelled_fault() { return fault(fault_kind::cancelled, "cancelled"); }

// An entry point's work, run with a hook that keeps saying stop once the
// caller's has (so that every thread and every later look agrees), and a
// cancelled call's failure in place of whatever the work left.
template <class Options, class Run>
auto cancellable(const Options& given, Run run) -> decltype(run(given)) {
  if (!given.cancelled) return run(given);
  const auto stopped = std::make_shared<std::atomic<bool>>(false);
  Options o = given;
  o.cancelled = [hook = given.cancelled, stopped] {
    if (!stopped->load() && hook()) stopped->store(true);
    return stopped->load();
  };
  try {
    auto r = run(o);
    if (stopped->load()) return cancelled_fault();
    return r;
  } catch (const stopped_work&) {
    return cancelled_fault();
  }
}

}  // namespace vescurve::stages
