// Runs a call that might block forever in a child process under a watchdog,
// so that a test of "never waits" fails instead of hanging the suite.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

// Returns what `call` returned in a child process, or nullopt when the child
// did not return (it was still blocked when the watchdog fired, or died).
template <typename Call>
std::optional<int32_t> returns_in_child(Call call, unsigned watchdog_seconds = 20) {
  int p[2];
  if (::pipe(p) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    ::alarm(watchdog_seconds);
    const int32_t rc = call();
    const bool sent = ::write(p[1], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
    ::_exit(sent ? 0 : 1);
  }
  ::close(p[1]);
  int32_t rc = 0;
  const bool got = pid > 0 && ::read(p[0], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
  ::close(p[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!got) return std::nullopt;
  return rc;
}
