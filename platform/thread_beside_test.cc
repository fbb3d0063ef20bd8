#include "platform/thread_beside.h"

#include <atomic>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace sb {
namespace {

#if defined(__linux__)
cpu_set_t affinity() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof mask, &mask), 0);
  return mask;
}

// Runs the body on a thread started beside the caller and tells the
// processors that thread may use once running.
cpu_set_t affinity_seen_by_started_thread() {
  cpu_set_t seen;
  CPU_ZERO(&seen);
  std::atomic<bool> ran = false;
  std::thread thread = start_thread_beside([&] {
    seen = affinity();
    ran = true;
  });
  thread.join();
  EXPECT_TRUE(ran);
  return seen;
}

TEST(ThreadBeside, TheStartedThreadMayGoWhereverItsCreatorMay) {
  // Whether the machine has one processor or several: only the start is
  // steered, the thread keeps every processor its creator has.
  cpu_set_t mine = affinity();
  cpu_set_t seen = affinity_seen_by_started_thread();
  EXPECT_TRUE(CPU_EQUAL(&mine, &seen));
}

TEST(ThreadBeside, ACreatorBoundToOneProcessorStillGetsItsThread) {
  const cpu_set_t mine = affinity();
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
  cpu_set_t seen = affinity_seen_by_started_thread();
  ::pthread_setaffinity_np(::pthread_self(), sizeof mine, &mine);
  EXPECT_TRUE(CPU_EQUAL(&one, &seen));
}
#else
TEST(ThreadBeside, RunsTheBody) {
  std::atomic<bool> ran = false;
  start_thread_beside([&] { ran = true; }).join();
  EXPECT_TRUE(ran);
}
#endif

}  // namespace
}  // namespace sb
