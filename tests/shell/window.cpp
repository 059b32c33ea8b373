#include "shell/window.h"

#include <allegro.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "viewers/dat.h"

extern char** environ;

namespace kvwin {

namespace {

using Clock = std::chrono::steady_clock;

// Where the pointer rests between actions: plain grey screen, away from every
// element, alert, dialog and menu.
const int PARK_X = 780, PARK_Y = 556;

long ms_since(Clock::time_point t) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The environment with `extra` (NAME=VALUE) put in, replacing equal names.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string s = *e;
    bool replaced = false;
    for (const auto& x : extra)
      if (s.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(s);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Starts argv with the environment env; stdout to out_fd (or /dev/null),
// stderr to err_path (or /dev/null), in directory cwd. The child dies with
// the test process.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int out_fd,
            const std::string& err_path, const std::string& cwd) {
  std::vector<char*> a = c_strings(argv), e = c_strings(env);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  setpgid(0, 0);
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  int err_fd = err_path.empty() ? null_fd : open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(err_fd >= 0 ? err_fd : null_fd, 2);
  for (int fd = 3; fd < 1024; fd++) close(fd);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  execvpe(a[0], a.data(), e.data());
  _exit(127);
}

int decode_status(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Waits for pid at most timeout_ms; kills it then. Returns its status.
int reap(pid_t pid, int timeout_ms) {
  auto t0 = Clock::now();
  int st = 0;
  for (;;) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return decode_status(st);
    if (r < 0) return -1;
    if (ms_since(t0) > timeout_ms) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return -1;
    }
    sleep_ms(2);
  }
}

bool on_path(const char* name) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string f = p.substr(start, end - start) + "/" + name;
    if (access(f.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string make_temp_dir(const char* prefix) {
  std::string t = std::string("/tmp/") + prefix + ".XXXXXX";
  std::vector<char> b(t.begin(), t.end());
  b.push_back(0);
  const char* p = mkdtemp(b.data());
  return p ? p : "";
}

std::string read_text(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  fclose(f);
  return s;
}

// Screenshots of failed waits go to the build directory, named by test.
void keep_failure_shot(const Shot& s) {
  if (!s.valid()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = build_dir() + "/shell-failures";
  mkdir(dir.c_str(), 0755);
  static int n = 0;
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "shot";
  for (auto& c : name)
    if (c == '/') c = '_';
  std::string path = dir + "/" + name + "-" + std::to_string(++n) + ".png";
  if (s.save_png(path)) fprintf(stderr, "screenshot of the failed wait: %s\n", path.c_str());
}

}  // namespace

std::string korvane_binary() { return KV_KORVANE; }
std::string build_dir() { return KV_BUILD_DIR; }
std::string lsan_suppressions() { return std::string(KV_SHELL_TESTS) + "/lsan.supp"; }

long Shot::count_not(const Rect& r, uint16_t colour) const {
  long n = 0;
  for (int y = std::max(0, r.y); y < std::min(h, r.y + r.h); y++)
    for (int x = std::max(0, r.x); x < std::min(w, r.x + r.w); x++)
      if (at(x, y) != colour) n++;
  return n;
}

Shot Shot::crop(const Rect& r) const {
  Shot c;
  int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  c.w = std::max(0, std::min(w, r.x + r.w) - x0);
  c.h = std::max(0, std::min(h, r.y + r.h) - y0);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.px.push_back(at(x0 + x, y0 + y));
  return c;
}

bool Shot::save_png(const std::string& path) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint16_t c = at(x, y);
      int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
      row[x * 3] = (png_byte)((r << 3) | (r >> 2));
      row[x * 3 + 1] = (png_byte)((g << 2) | (g >> 4));
      row[x * 3 + 2] = (png_byte)((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool parse_ppm(const std::string& b, Shot* out) {
  // Header: "P6", width, height, maxval, each after white space (and
  // comments), then one white space byte and the samples.
  size_t i = 0;
  auto skip = [&]() {
    for (;;) {
      while (i < b.size() && isspace((unsigned char)b[i])) i++;
      if (i < b.size() && b[i] == '#') {
        while (i < b.size() && b[i] != '\n') i++;
      } else {
        return;
      }
    }
  };
  auto number = [&](long* v) {
    skip();
    if (i >= b.size() || !isdigit((unsigned char)b[i])) return false;
    *v = 0;
    while (i < b.size() && isdigit((unsigned char)b[i])) *v = *v * 10 + (b[i++] - '0');
    return true;
  };
  if (b.compare(0, 2, "P6") != 0) return false;
  i = 2;
  long w, h, maxval;
  if (!number(&w) || !number(&h) || !number(&maxval) || maxval != 255 || w <= 0 || h <= 0)
    return false;
  i++;
  if (b.size() < i + (size_t)(w * h * 3)) return false;
  Shot s;
  s.w = (int)w;
  s.h = (int)h;
  s.px.resize((size_t)w * h);
  const unsigned char* p = (const unsigned char*)b.data() + i;
  for (size_t k = 0; k < s.px.size(); k++, p += 3) s.px[k] = c565(p[0], p[1], p[2]);
  *out = std::move(s);
  return true;
}

int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out, int timeout_ms) {
  // posix_spawn, not fork: the tests run xdotool and import hundreds of
  // times, and forking a process under AddressSanitizer copies its huge
  // mappings every time.
  int fds[2] = {-1, -1};
  if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out)
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> a = argv, e = environment(env);
  std::vector<char*> ap = c_strings(a), ep = c_strings(e);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, ap[0], &fa, nullptr, ap.data(), ep.data());
  posix_spawn_file_actions_destroy(&fa);
  if (out) close(fds[1]);
  if (rc != 0) {
    if (out) close(fds[0]);
    return -1;
  }
  auto t0 = Clock::now();
  if (out) {
    out->clear();
    char buf[65536];
    for (;;) {
      struct pollfd pfd = {fds[0], POLLIN, 0};
      int left = timeout_ms - (int)ms_since(t0);
      if (left <= 0) break;
      if (poll(&pfd, 1, left) <= 0) break;
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out->append(buf, (size_t)n);
    }
    close(fds[0]);
  }
  return reap(pid, std::max(0, timeout_ms - (int)ms_since(t0)));
}

bool tools_present(std::string* missing) {
  missing->clear();
  for (const char* t : {"Xvfb", "xdotool", "import"})
    if (!on_path(t)) *missing += std::string(missing->empty() ? "" : ", ") + t;
  return missing->empty();
}

Window::Window(const XServer& x, const Launch& launch) : display_(x.display()) {
  scratch_ = make_temp_dir("kvwin");
  cwd_ = launch.cwd.empty() ? scratch_ + "/run" : launch.cwd;
  home_ = launch.home.empty() ? scratch_ + "/home" : launch.home;
  mkdir(cwd_.c_str(), 0755);
  mkdir(home_.c_str(), 0755);
  err_path_ = scratch_ + "/stderr.txt";
  std::vector<std::string> argv = {launch.binary.empty() ? korvane_binary() : launch.binary};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  // LeakSanitizer reports leaks of Allegro and the X libraries at exit; only
  // those are suppressed (the file names their libraries, never our code).
  const char* lsan = getenv("LSAN_OPTIONS");
  std::string lsan_opts = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                          "suppressions=" + lsan_suppressions() + ":print_suppressions=0";
  // Whole stacks, so that the suppressions see the libraries' frames.
  const char* asan = getenv("ASAN_OPTIONS");
  std::string asan_opts = std::string(asan && *asan ? std::string(asan) + ":" : "") + "fast_unwind_on_malloc=0";
  std::vector<std::string> env = {"DISPLAY=" + display_, "HOME=" + home_, "LSAN_OPTIONS=" + lsan_opts,
                                  "ASAN_OPTIONS=" + asan_opts};
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  int out_fd = open((scratch_ + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_ = spawn(argv, environment(env), out_fd, err_path_, cwd_);
  if (out_fd >= 0) close(out_fd);
}

Window::~Window() {
  if (pid_ > 0 && running()) {
    kill(pid_, SIGKILL);
    reap(pid_, 3000);
  }
  std::error_code ec;
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
}

bool Window::running() {
  if (pid_ <= 0) return false;
  if (status_ != -1) return false;
  int st;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  status_ = r == pid_ ? decode_status(st) : -2;
  return false;
}

int Window::wait_exit(int timeout_ms) {
  auto t0 = Clock::now();
  while (running()) {
    if (ms_since(t0) > timeout_ms) return -1;
    sleep_ms(5);
  }
  return status_;
}

int Window::quit() {
  key("Escape");
  return wait_exit();
}

std::string Window::stderr_text() const { return read_text(err_path_); }

void Window::xdo(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  run_program(argv, {"DISPLAY=" + display_}, out, 10000);
}

bool Window::wait_window(int timeout_ms) {
  auto t0 = Clock::now();
  // Allegro's window first exists at 320 x 200 and gets its size when the
  // graphics mode is set.
  while (ms_since(t0) < timeout_ms) {
    if (!running()) {
      error_ = "the program ended with status " + std::to_string(status_) + " before its window came: " +
               stderr_text();
      return false;
    }
    std::string ids;
    xdo({"search", "--name", "korvane"}, &ids);
    size_t start = 0;
    while (start < ids.size()) {
      size_t end = ids.find('\n', start);
      if (end == std::string::npos) end = ids.size();
      std::string id = ids.substr(start, end - start);
      start = end + 1;
      if (id.empty()) continue;
      std::string geo;
      xdo({"getwindowgeometry", "--shell", id}, &geo);
      if (geo.find("WIDTH=800\n") != std::string::npos && geo.find("HEIGHT=600\n") != std::string::npos &&
          geo.find("X=0\n") != std::string::npos && geo.find("Y=0\n") != std::string::npos) {
        window_id_ = id;
        // The dialog is running once the pointer shows where it was put.
        park();
        return true;
      }
    }
    sleep_ms(20);
  }
  error_ = "no 800 x 600 window named korvane at 0,0 within " + std::to_string(timeout_ms) + " ms";
  return false;
}

void Window::move(int x, int y) { xdo({"mousemove", std::to_string(x), std::to_string(y)}); }

void Window::press(int button) { xdo({"mousedown", std::to_string(button)}); }
void Window::release(int button) { xdo({"mouseup", std::to_string(button)}); }

void Window::click(int x, int y, int button) {
  // Allegro reads the buttons' state when its loop comes round: a press
  // shorter than one round of a loop slowed by a busy machine goes unseen.
  move(x, y);
  sleep_ms(50);
  press(button);
  sleep_ms(100);
  release(button);
}

void Window::dclick(int x, int y) {
  move(x, y);
  sleep_ms(50);
  for (int i = 0; i < 2; i++) {
    press(1);
    sleep_ms(50);
    release(1);
    if (i == 0) sleep_ms(50);
  }
}

void Window::drag(int x0, int x1, int y) {
  move(x0, y);
  sleep_ms(50);
  press(1);
  for (int x : {(x0 + x1) / 2, x1}) {
    sleep_ms(50);
    move(x, y);
  }
  sleep_ms(50);
  release(1);
}

void Window::key(const std::string& keysym) {
  if (window_id_.empty())
    xdo({"key", keysym});
  else
    xdo({"key", "--window", window_id_, keysym});
}

void Window::key_held(const std::string& keysym) {
  xdo({"keydown", "--window", window_id_, keysym});
  sleep_ms(50);
  xdo({"keyup", "--window", window_id_, keysym});
}

void Window::type(const std::string& text) {
  xdo({"type", "--window", window_id_, "--delay", "15", text});
}

void Window::enter_path(const std::string& path) {
  xdo({"key", "--window", window_id_, "End"});
  xdo({"key", "--window", window_id_, "--repeat", "160", "--delay", "3", "BackSpace"});
  type(path);
  xdo({"key", "--window", window_id_, "Return"});
}

void Window::park() {
  // The pointer is drawn into the screen: its arrow shows with its tip at the
  // park spot once the program has seen the pointer move there. Allegro
  // follows the pointer by its motion, so a motion seen before the graphics
  // mode was set leaves it off by a constant; a move into a corner of the
  // window, where its position stops at the screen's edge, puts the two
  // together again.
  auto arrow_there = [](const Shot& sh) {
    uint16_t ground = sh.at(PARK_X - 4, PARK_Y - 4);
    return sh.count_not({PARK_X - 1, PARK_Y - 1, 10, 16}, ground) > 10 &&
           sh.count_not({PARK_X - 4, PARK_Y - 4, 14, 2}, ground) == 0 &&
           sh.count_not({PARK_X - 4, PARK_Y - 4, 2, 20}, ground) == 0;
  };
  const int corners[][2] = {{0, 0}, {799, 599}};
  for (int attempt = 0; attempt < 9; attempt++) {
    if (attempt > 0) {
      const int* c = corners[attempt % 2];
      move(c[0], c[1]);
      sleep_ms(30);
    }
    move(PARK_X, PARK_Y);
    Shot s;
    auto t0 = Clock::now();
    while (ms_since(t0) < 1500 && running()) {
      s = shot();
      if (s.valid() && arrow_there(s)) return;
      sleep_ms(20);
    }
    if (!running()) return;
  }
  ADD_FAILURE() << "the pointer does not show where it was moved";
}

Shot Window::shot() {
  std::string out;
  Shot s;
  if (run_program({"import", "-window", "root", "-depth", "8", "ppm:-"}, {"DISPLAY=" + display_}, &out,
                  10000) == 0)
    parse_ppm(out, &s);
  return s;
}

bool Window::wait_for(const std::function<bool(const Shot&)>& pred, Shot* last, int timeout_ms) {
  auto t0 = Clock::now();
  Shot s;
  for (;;) {
    bool alive = running();
    s = shot();
    if (s.valid() && pred(s)) {
      if (last) *last = std::move(s);
      return true;
    }
    if (!alive || ms_since(t0) > timeout_ms) break;
    sleep_ms(20);
  }
  keep_failure_shot(s);
  if (last) *last = std::move(s);
  return false;
}

TextMask render_text(const std::string& utf8, bool plain, Face face) {
  TextMask m;
  static FONT* const builtin = font;
  if (face == Face::Window && (load_datafile_once() != 0 || !dat_font())) return m;
  FONT* f = face == Face::Window ? dat_font() : builtin;
  bool underline = !plain && utf8.find('&') != std::string::npos;
  m.w = plain ? text_length(f, utf8.c_str()) : 0;
  if (!plain) {
    FONT* old = font;
    font = f;
    m.w = gui_strlen(utf8.c_str());
    font = old;
  }
  // gui_textout_ex draws the underline one row below the letters.
  m.h = text_height(f) + (underline ? 1 : 0);
  if (m.w <= 0) return m;
  BITMAP* b = create_bitmap_ex(8, m.w, m.h);
  clear_to_color(b, 0);
  if (plain) {
    textout_ex(b, f, utf8.c_str(), 0, 0, 1, -1);
  } else {
    FONT* old = font;
    font = f;
    gui_textout_ex(b, utf8.c_str(), 0, 0, 1, -1, FALSE);
    font = old;
  }
  m.on.resize((size_t)m.w * m.h);
  for (int y = 0; y < m.h; y++)
    for (int x = 0; x < m.w; x++) m.on[(size_t)y * m.w + x] = getpixel(b, x, y) == 1;
  destroy_bitmap(b);
  return m;
}

Found find_text(const Shot& s, const std::string& text, const Rect& area, int fg, uint16_t bg, bool plain,
                Face face) {
  Found r;
  TextMask m = render_text(text, plain, face);
  if (m.w == 0 || !s.valid()) return r;
  int fx = -1, fy = -1;
  for (int y = m.h >= 8 ? 1 : 0; y < m.h && fx < 0; y++)
    for (int x = 0; x < m.w; x++)
      if (m.at(x, y)) {
        fx = x;
        fy = y;
        break;
      }
  if (fx < 0) return r;
  // Only the rows that hold strokes are compared, and never the first and
  // last row of the line: a list draws the dotted frame of its focus there,
  // over the letters' descenders too.
  int ink_top = fy, ink_bottom = fy;
  for (int y = 0; y < m.h; y++)
    for (int x = 0; x < m.w; x++)
      if (m.at(x, y)) ink_bottom = y;
  if (m.h >= 8) {
    ink_top = std::max(ink_top, 1);
    ink_bottom = std::min(ink_bottom, m.h - 2);
  }
  int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
  int x1 = std::min(s.w, area.x + area.w) - m.w, y1 = std::min(s.h, area.y + area.h) - m.h;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      uint16_t c = s.at(x + fx, y + fy);
      if (fg >= 0 ? c != (uint16_t)fg : c == bg) continue;
      bool good = true;
      for (int j = ink_top; j <= ink_bottom && good; j++)
        for (int i = 0; i < m.w; i++) {
          uint16_t p = s.at(x + i, y + j);
          if (m.at(i, j) ? p != c : p != bg) {
            good = false;
            break;
          }
        }
      if (good) {
        r.ok = true;
        r.x = x;
        r.y = y;
        r.fg = c;
        return r;
      }
    }
  return r;
}

}  // namespace kvwin
