// An Xvfb server of the tests' (and the benchmark's) own: started on a free
// display without TCP and without resets, ready once a client gets an answer
// from it, and stopped with its owner on every path (the destructor, or the
// kernel when the owning process dies first).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace kvtest {

// Whether the X server of `display` (":N", or "" for $DISPLAY) answers a
// client: a connection to its local socket whose set-up request it accepts.
inline bool x_display_answers(std::string display = "") {
  if (display.empty()) {
    const char* d = getenv("DISPLAY");
    if (!d) return false;
    display = d;
  }
  size_t colon = display.rfind(':');
  if (colon == std::string::npos || (colon > 0 && display.compare(0, colon, "unix") != 0)) return false;
  int n = atoi(display.c_str() + colon + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "/tmp/.X11-unix/X%d", n);
  bool ok = false;
  if (connect(fd, (sockaddr*)&a, sizeof a) == 0) {
    // The set-up request: little-endian, protocol 11.0, no authorisation.
    const unsigned char req[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char status = 0;
    pollfd p = {fd, POLLIN, 0};
    ok = write(fd, req, sizeof req) == (ssize_t)sizeof req && poll(&p, 1, 5000) > 0 &&
         read(fd, &status, 1) == 1 && status == 1;
  }
  close(fd);
  return ok;
}

class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1024x768x16") {
    // Display numbers from a start that differs between processes, and for
    // each server of a process a new one: a number just given up may still
    // be on its way out. One in use (socket or lock file present, or taken
    // meanwhile by another process, in which case that Xvfb ends at once)
    // is passed over.
    static int used = 0;
    const int start = (int)(getpid() % 400) + 7 * used++;
    for (int k = 0; k < 200 && pid_ < 0; k++) {
      int n = 200 + (start + k) % 2000;
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(sock.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
      try_display(n, screen);
    }
    if (pid_ < 0) error_ = "no Xvfb server could be started";
  }
  ~Xvfb() { stop(pid_); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  using Clock = std::chrono::steady_clock;
  static long ms_since(Clock::time_point t) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }

  static void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto t0 = Clock::now();
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (ms_since(t0) > 3000) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void try_display(int n, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string name = ":" + std::to_string(n), fd = std::to_string(fds[1]);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      // The server ends with the process that started it (SIGTERM, so that
      // it removes its socket and lock file).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      for (int f = 3; f < 1024; f++)
        if (f != fds[1]) close(f);
      // -displayfd: Xvfb writes the display number there once it accepts
      // connections. -noreset: a server whose last client has gone (the
      // readiness check) would otherwise reset and refuse the next one for
      // a moment.
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             "-displayfd", fd.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return;
    }
    std::string got;
    auto t0 = Clock::now();
    while (ms_since(t0) < 15000 && got.find('\n') == std::string::npos) {
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) < 0) break;
      if (!p.revents) continue;
      char c[16];
      ssize_t r = read(fds[0], c, sizeof c);
      if (r <= 0) break;
      got.append(c, (size_t)r);
    }
    close(fds[0]);
    // Ready once a client gets an answer from it.
    bool answers = false;
    if (!got.empty() && atoi(got.c_str()) == n)
      for (auto t1 = Clock::now(); !answers && ms_since(t1) < 5000;
           std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        answers = x_display_answers(name);
    if (answers) {
      pid_ = pid;
      display_ = name;
    } else {
      stop(pid);
    }
  }

  pid_t pid_ = -1;
  std::string display_, error_;
};

}  // namespace kvtest
