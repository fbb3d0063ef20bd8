// The console program for POSIX systems.

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/last_guard.h"
#include "driver/run.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write must fail with an error the program can
  // report, not kill the process halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  // The build's helper threads allocate little. With one arena, the first
  // allocation or release on each of them does not map an arena of its own
  // (a mapping, two unmappings and a protection change), and no change of
  // the address space stops the run's own thread while it reads.
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
#endif
  return sb::run_with_last_guard("scenario_builder", sb::kFileOrUsageError, stderr, [&] {
    sb::PosixPlatform platform(argc > 0 ? argv[0] : nullptr);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return sb::run_program(platform, args);
  });
}
