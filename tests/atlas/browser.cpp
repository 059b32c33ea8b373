/*
 * Starts a headless Chromium as a child process and drives one page in it with DevTools messages,
 * sent as JSON over a pair of pipes. Commands go through browser_call, which writes a message and
 * then runs pump until the answer with the same id has come. While it waits, pump also files the
 * page's events into b.events, where browser_open looks for the load event and page_problems for
 * errors. browser_start has to succeed before the page functions are used, and browser_stop
 * releases the process, the pipes and the scratch directory. Failed calls leave their reason in
 * b.failure.
 */
#include "atlas/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Reads what the browser has written within `wait` seconds and files each
// whole message: answers into `answers` by id, the page's events into
// b.events. False when the pipe has closed (the browser is gone).
bool pump(Browser& b, double wait, std::map<int, json>* answers) {
  pollfd p{b.from, POLLIN, 0};
  // Rounded up, so that a tiny wait does not become a poll that returns at once: 0.0004 s gives 1
  // ms, 0.05 s gives 51.
  int ms = wait <= 0 ? 0 : (int)(wait * 1000) + 1;
  int r = poll(&p, 1, ms);
  // An interrupted poll counts as a wait without news; the caller checks its own deadline and
  // comes back.
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[65536];
  ssize_t n = read(b.from, buf, sizeof buf);
  if (n <= 0) return n < 0 && errno == EINTR;
  // One read may end in the middle of a message or hold several. The unfinished tail stays in
  // b.pending until a later read brings its NUL.
  b.pending.append(buf, (size_t)n);
  size_t start = 0, end;
  while ((end = b.pending.find('\0', start)) != std::string::npos) {
    // With exceptions turned off, malformed JSON comes back as a discarded value and is skipped.
    json m = json::parse(b.pending.begin() + (long)start, b.pending.begin() + (long)end, nullptr,
                         false);
    start = end + 1;
    if (m.is_discarded()) continue;
    // Answers carry an id, events a method. Events of other sessions are dropped, and so are all
    // events that come before browser_start has set b.session.
    if (m.contains("id") && m["id"].is_number_integer()) {
      if (answers) (*answers)[m["id"].get<int>()] = m;
    } else if (m.contains("method") && m.value("sessionId", "") == b.session && !b.session.empty()) {
      b.events.push_back(m);
    }
  }
  b.pending.erase(0, start);
  return true;
}

// A pipe may take only part of a long message, so the rest is offered again until everything is
// written.
bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

// Collects six bits a character and emits a byte whenever eight are there. For "TQ==", T is 19 and
// Q is 16: acc is 1232 with 12 bits, 1232 >> 4 is 77 ("M"), and the four bits left over are
// dropped. Older bits that overflow acc have been emitted already.
std::string base64_decode(const std::string& in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = value(c);
    // Padding and line breaks have no value and are passed over.
    if (v < 0) continue;
    acc = (acc << 6) | (unsigned)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back((char)((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Text for a DevTools remote object: strings come without quotes, objects and errors by their
// description, and a value with neither, such as undefined, by its type.
std::string describe(const json& remote) {
  if (!remote.is_object()) return "";
  if (remote.contains("value") && remote["value"].is_string()) return remote["value"];
  if (remote.contains("description")) return remote["description"].get<std::string>();
  if (remote.contains("value")) return remote["value"].dump();
  return remote.value("type", "");
}

}  // namespace

std::string find_chromium() {
  // A non-empty KV_CHROMIUM decides alone: if it is not executable the result is empty, and PATH
  // is not searched.
  if (const char* set = getenv("KV_CHROMIUM"); set && *set) return executable(set) ? set : "";
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The name counts before the directory: "chromium" late on PATH wins over "google-chrome" early
  // on it.
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t colon = dirs.find(':', start);
      if (colon == std::string::npos) colon = dirs.size();
      std::string dir = dirs.substr(start, colon - start);
      start = colon + 1;
      if (dir.empty()) continue;
      std::string candidate = dir + "/" + name;
      if (executable(candidate)) return candidate;
    }
  }
  return "";
}

bool browser_start(Browser& b, int width, int height) {
  std::string exe = find_chromium();
  if (exe.empty()) {
    b.failure = "no chromium on PATH (nor in KV_CHROMIUM)";
    return false;
  }
  char tmpl[] = "/tmp/kvbrowser.XXXXXX";
  if (!mkdtemp(tmpl)) {
    b.failure = "no scratch directory";
    return false;
  }
  // Stored at once, so that browser_stop removes the directory even when a later step of the start
  // fails.
  b.profile = tmpl;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    b.failure = "no pipes";
    return false;
  }
  // The child's ends go to descriptors 3 and 4; moved above them first, so
  // that no dup2 lands on its own source.
  int child_in = fcntl(in[0], F_DUPFD_CLOEXEC, 10), child_out = fcntl(out[1], F_DUPFD_CLOEXEC, 10);
  // Close-on-exec keeps these two ends out of the child. If it inherited the write end of its own
  // input, it would not see that pipe close.
  b.to = fcntl(in[1], F_DUPFD_CLOEXEC, 10);
  b.from = fcntl(out[0], F_DUPFD_CLOEXEC, 10);
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);

  std::vector<std::string> args = {
      exe,
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--disable-dev-shm-usage",
      "--mute-audio",
      "--hide-scrollbars",
      "--force-color-profile=srgb",
      "--force-device-scale-factor=1",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--user-data-dir=" + b.profile + "/profile",
      "--remote-debugging-pipe",
  };
  // Chromium will not start as root with its sandbox; users are not root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  // The pointers refer to the strings in args, which must therefore not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes to 4. The
  // copies dup2 makes are not close-on-exec, so they survive the exec.
  posix_spawn_file_actions_adddup2(&fa, child_in, 3);
  posix_spawn_file_actions_adddup2(&fa, child_out, 4);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::string log = b.profile + "/stderr.log";
  // Must come before the next action, which makes stderr a copy of this descriptor. The log lies
  // in the scratch directory and goes with it.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // Its own process group, so that stopping it ends its helpers too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered as the child's pid, which is what kill(-b.pid) in
  // browser_stop relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = posix_spawn(&b.pid, exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While this process held the write end of the child's output, pump would never read end-of-file
  // after the browser's exit.
  close(child_in);
  close(child_out);
  if (rc != 0) {
    b.pid = -1;
    b.failure = "cannot start " + exe + ": " + strerror(rc);
    return false;
  }
  // Writing to a browser that has exited then makes write_all return false instead of ending this
  // process. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);

  // The first call also waits for the browser to come up, hence the long timeout. It goes to the
  // browser itself, as there is no page session yet.
  json target = browser_call(b, "Target.createTarget", {{"url", "about:blank"}}, false, 120);
  if (!target.is_object() || !target.contains("targetId")) {
    b.failure = "no page: " + b.failure;
    return false;
  }
  // Flattened, the page's messages travel over the same pipe marked with a sessionId, which
  // browser_call adds and pump compares.
  json attached = browser_call(
      b, "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
  if (!attached.is_object() || !attached.contains("sessionId")) return false;
  b.session = attached["sessionId"];
  // Events are sent only for enabled domains: browser_open needs those of Page, page_problems
  // those of the other three.
  for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"})
    if (browser_call(b, domain).is_null()) return false;
  json metrics = {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
  return !browser_call(b, "Emulation.setDeviceMetricsOverride", metrics).is_null();
}

// Asks the browser to close, gives it about 5 s (100 waits of 50 ms) and then kills its group.
// Each field is reset once released, so a second call finds nothing to do.
void browser_stop(Browser& b) {
  if (b.pid > 0) {
    if (b.to >= 0) browser_call(b, "Browser.close", json::object(), false, 5);
    // Ended by now, or at once.
    for (int i = 0; i < 100; i++) {
      int status;
      if (waitpid(b.pid, &status, WNOHANG) == b.pid) {
        b.pid = -1;
        break;
      }
      usleep(50000);
    }
    if (b.pid > 0) {
      kill(-b.pid, SIGKILL);
      waitpid(b.pid, nullptr, 0);
      b.pid = -1;
    }
  }
  for (int* fd : {&b.to, &b.from})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  // Comes after the process has been reaped, since a running browser would still write here. The
  // error_code form reports a failed removal without throwing.
  if (!b.profile.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(b.profile, ec);
    b.profile.clear();
  }
}

// Returns null on failure and otherwise the result, an empty object if the answer has none, so
// callers can test for null. An answer that comes after its timeout stays in b.answers under its
// own id and cannot be taken for a later one.
json browser_call(Browser& b, const std::string& method, const json& params, bool page,
                  double timeout) {
  b.failure.clear();
  if (b.to < 0) {
    b.failure = "no browser";
    return nullptr;
  }
  const int id = b.next_id++;
  json m = {{"id", id}, {"method", method}, {"params", params}};
  if (page) m["sessionId"] = b.session;
  // A NUL ends each message in both directions; dump escapes control characters, so none occurs
  // inside.
  if (!write_all(b.to, m.dump() + std::string(1, '\0'))) {
    b.failure = method + ": the browser has gone";
    return nullptr;
  }
  const auto t0 = Clock::now();
  while (!b.answers.count(id)) {
    double left = timeout - seconds_since(t0);
    if (left <= 0) {
      b.failure = method + ": no answer in " + std::to_string((int)timeout) + " s";
      return nullptr;
    }
    if (!pump(b, left < 0.5 ? left : 0.5, &b.answers)) {
      b.failure = method + ": the browser has gone";
      return nullptr;
    }
  }
  json a = b.answers[id];
  b.answers.erase(id);
  if (a.contains("error")) {
    b.failure = method + ": " + a["error"].dump();
    return nullptr;
  }
  return a.contains("result") ? a["result"] : json::object();
}

bool browser_open(Browser& b, const std::string& url) {
  // An earlier page's load event would otherwise end the wait below at once. It also limits
  // page_problems to what happened since this call.
  b.events.clear();
  json r = browser_call(b, "Page.navigate", {{"url", url}});
  if (r.is_null()) return false;
  // A navigation that fails, for instance on a refused connection, is still answered with a
  // result, and the error stands inside it.
  if (r.contains("errorText")) {
    b.failure = url + ": " + r["errorText"].get<std::string>();
    return false;
  }
  const auto t0 = Clock::now();
  for (;;) {
    // Looked through before pumping, as the load event may have been filed while browser_call
    // waited for its answer.
    for (const json& e : b.events)
      if (e["method"] == "Page.loadEventFired") return true;
    if (seconds_since(t0) > 60 || !pump(b, 0.5, &b.answers)) {
      b.failure = url + ": no load event";
      return false;
    }
  }
}

// Promises are awaited and the value comes back as JSON. Null can also mean that the expression
// gave null or undefined; b.failure is empty in that case.
json browser_eval(Browser& b, const std::string& expression) {
  json r = browser_call(b, "Runtime.evaluate",
                        {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (r.is_null()) return nullptr;
  if (r.contains("exceptionDetails")) {
    const json& d = r["exceptionDetails"];
    b.failure = d.value("text", "exception");
    if (d.contains("exception")) b.failure += " " + describe(d["exception"]);
    return nullptr;
  }
  return r["result"].value("value", json());
}

// An expression that throws or gives anything but true counts as not yet and is tried again. It is
// evaluated at least once, even with a timeout of 0.
bool browser_wait_for(Browser& b, const std::string& expression, double timeout) {
  const auto t0 = Clock::now();
  for (;;) {
    json v = browser_eval(b, expression);
    if (v.is_boolean() && v.get<bool>()) return true;
    if (seconds_since(t0) > timeout) return false;
    // Serves as the pause between tries while still collecting events.
    pump(b, 0.05, &b.answers);
  }
}

// Goes through the events in order of arrival, so a request's URL is known by the time its failure
// is met; failures carry just the request id.
std::vector<std::string> page_problems(const Browser& b) {
  std::vector<std::string> out;
  std::map<std::string, std::string> urls;  // request id: URL
  for (const json& e : b.events) {
    const std::string method = e.value("method", "");
    const json& p = e.contains("params") ? e["params"] : json::object();
    if (method == "Network.requestWillBeSent") {
      urls[p.value("requestId", "")] = p["request"].value("url", "");
    } else if (method == "Network.loadingFailed") {
      std::string id = p.value("requestId", "");
      out.push_back("request failed: " + (urls.count(id) ? urls[id] : id) + " " +
                    p.value("errorText", ""));
    } else if (method == "Runtime.consoleAPICalled") {
      std::string type = p.value("type", "");
      if (type != "error" && type != "warning" && type != "assert") continue;
      std::string text = "console " + type + ":";
      for (const json& a : p["args"]) text += " " + describe(a);
      out.push_back(text);
    } else if (method == "Runtime.exceptionThrown") {
      const json& d = p["exceptionDetails"];
      std::string text = "exception: " + d.value("text", "");
      if (d.contains("exception")) text += " " + describe(d["exception"]);
      out.push_back(text);
    } else if (method == "Log.entryAdded") {
      const json& en = p["entry"];
      if (en.value("level", "") == "error" || en.value("level", "") == "warning")
        out.push_back("log " + en.value("level", "") + ": " + en.value("text", "") + " " +
                      en.value("url", ""));
    }
  }
  return out;
}

bool browser_move(Browser& b, double x, double y) {
  return !browser_call(b, "Input.dispatchMouseEvent",
                       {{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"button", "none"}})
              .is_null();
}

// The pointer is moved there first, so that the page sees it enter and hover before the press.
bool browser_click(Browser& b, double x, double y) {
  if (!browser_move(b, x, y)) return false;
  for (const char* type : {"mousePressed", "mouseReleased"})
    if (browser_call(b, "Input.dispatchMouseEvent",
                     {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}})
            .is_null())
      return false;
  return true;
}

// Inserts the text at the focus in one step, without key events, so the field must have been
// focused before.
bool browser_type(Browser& b, const std::string& text) {
  return !browser_call(b, "Input.insertText", {{"text", text}}).is_null();
}

// The clip is in page pixels at scale 1 and may reach outside the visible part. The result is the
// PNG file's bytes, empty on failure.
std::vector<uint8_t> browser_screenshot(Browser& b, double x, double y, double w, double h) {
  json r = browser_call(b, "Page.captureScreenshot",
                        {{"format", "png"},
                         {"captureBeyondViewport", true},
                         {"clip", {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"scale", 1}}}});
  if (r.is_null() || !r.contains("data")) return {};
  std::string bytes = base64_decode(r["data"].get<std::string>());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace kvtest
