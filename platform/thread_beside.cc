#include "platform/thread_beside.h"

#include <atomic>
#include <memory>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace sb {

std::thread start_thread_beside(std::function<void()> body) {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int here = ::sched_getcpu();
  if (::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) == 0 && here >= 0 &&
      CPU_ISSET(here, &allowed) && CPU_COUNT(&allowed) > 1) {
    cpu_set_t elsewhere = allowed;
    CPU_CLR(here, &elsewhere);
    // The new thread waits until it has been moved off this processor,
    // then gives itself back every processor its creator may use, so that
    // only its start is steered.
    auto moved = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), moved, allowed]() mutable {
      while (!moved->load(std::memory_order_acquire)) std::this_thread::yield();
      ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
      body();
    });
    // Only advice: where it fails the thread starts wherever it was put.
    ::pthread_setaffinity_np(thread.native_handle(), sizeof elsewhere, &elsewhere);
    moved->store(true, std::memory_order_release);
    return thread;
  }
#endif
  return std::thread(std::move(body));
}

}  // namespace sb
