#pragma once

#include <functional>
#include <thread>

namespace sb {

// Starts `body` on a new thread that first runs on another processor than
// the calling thread's, where the system lets a thread choose. A thread
// started by a busy thread is otherwise queued on that thread's processor
// and can wait there milliseconds for its first turn while another
// processor idles. Once running, the new thread may go anywhere its creator
// may. Falls back to a plain std::thread; throws what std::thread throws.
std::thread start_thread_beside(std::function<void()> body);

}  // namespace sb
