#include "shell/window.h"

#include <allegro.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// Returns the file's path ("" when none was written).
std::string keep_failure_shot(const Shot& s) {
  if (!s.valid()) return "";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = build_dir() + "/shell-failures";
  mkdir(dir.c_str(), 0755);
  static int n = 0;
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "shot";
  for (auto& c : name)
    if (c == '/') c = '_';
  std::string path = dir + "/" + name + "-" + std::to_string(++n) + ".png";
  return s.save_png(path) ? path : "";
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
  for (const char* t : {"Xvfb", "xdotool"})
    if (!on_path(t)) *missing += std::string(missing->empty() ? "" : ", ") + t;
  return missing->empty();
}


// ---- screenshots over the X protocol -----------------------------------------

namespace {

// Reads exactly n bytes (false on an error, the end, or 10 s of silence).
bool read_all(int fd, void* buf, size_t n) {
  char* p = (char*)buf;
  while (n > 0) {
    pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, 10000) <= 0) return false;
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

bool write_all(int fd, const void* buf, size_t n) {
  const char* p = (const char*)buf;
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The channel of a pixel value under `mask`, as 8 bits.
int channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!(mask >> shift & 1)) shift++;
  while (shift + bits < 32 && (mask >> (shift + bits) & 1)) bits++;
  uint32_t c = (v & mask) >> shift;
  return bits >= 8 ? (int)(c >> (bits - 8)) : (int)((c << (8 - bits)) | (c >> (2 * bits > 8 ? 2 * bits - 8 : 0)));
}

}  // namespace

XCapture::~XCapture() {
  if (fd_ >= 0) close(fd_);
}

bool XCapture::connect() {
  size_t colon = display_.rfind(':');
  if (colon == std::string::npos) return false;
  int n = atoi(display_.c_str() + colon + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "/tmp/.X11-unix/X%d", n);
  // The set-up request: little-endian, protocol 11.0, no authorisation.
  const uint8_t req[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t head[8];
  if (::connect(fd_, (sockaddr*)&a, sizeof a) != 0 || !write_all(fd_, req, sizeof req) ||
      !read_all(fd_, head, sizeof head) || head[0] != 1) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  std::vector<uint8_t> d((size_t)u16(head + 6) * 4);
  if (!read_all(fd_, d.data(), d.size()) || d.size() < 32) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  // The set-up reply (offsets from its 9th byte): the vendor string, the
  // pixmap formats, then the first screen with its depths and visuals.
  const size_t vendor = u16(&d[16]), formats = d[21];
  size_t at = 32 + ((vendor + 3) & ~(size_t)3);
  int root_depth = 0;
  std::vector<std::pair<int, std::pair<int, int>>> fmts;  // depth: bpp, pad
  for (size_t k = 0; k < formats && at + 8 <= d.size(); k++, at += 8) fmts.push_back({d[at], {d[at + 1], d[at + 2]}});
  bool ok = false;
  if (at + 40 <= d.size()) {
    root_ = u32(&d[at]);
    width_ = u16(&d[at + 20]);
    height_ = u16(&d[at + 22]);
    const uint32_t visual = u32(&d[at + 32]);
    root_depth = d[at + 38];
    const size_t depths = d[at + 39];
    at += 40;
    for (size_t k = 0; k < depths && at + 8 <= d.size() && !ok; k++) {
      const size_t visuals = u16(&d[at + 2]);
      at += 8;
      for (size_t v = 0; v < visuals && at + 24 <= d.size(); v++, at += 24)
        if (u32(&d[at]) == visual) {
          red_ = u32(&d[at + 8]);
          green_ = u32(&d[at + 12]);
          blue_ = u32(&d[at + 16]);
          ok = true;
        }
    }
  }
  for (const auto& f : fmts)
    if (f.first == root_depth) {
      bpp_ = f.second.first;
      pad_ = f.second.second;
    }
  if (!ok || (bpp_ != 16 && bpp_ != 32) || width_ <= 0 || height_ <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

Shot XCapture::shot() {
  Shot s;
  for (int attempt = 0; attempt < 2 && !s.valid(); attempt++) {
    if (fd_ < 0 && !connect()) return s;
    // GetImage (73) of the whole root window, ZPixmap, every plane.
    uint8_t req[20] = {73, 2, 5, 0};
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; i++) req[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(4, root_);
    req[12] = (uint8_t)width_;
    req[13] = (uint8_t)(width_ >> 8);
    req[14] = (uint8_t)height_;
    req[15] = (uint8_t)(height_ >> 8);
    put32(16, 0xFFFFFFFFu);
    uint8_t head[32];
    if (!write_all(fd_, req, sizeof req) || !read_all(fd_, head, sizeof head) || head[0] != 1) {
      // An error, an event or a broken connection: start afresh.
      close(fd_);
      fd_ = -1;
      continue;
    }
    std::vector<uint8_t> data((size_t)u32(head + 4) * 4);
    const size_t row = ((size_t)width_ * bpp_ / 8 + pad_ / 8 - 1) / (pad_ / 8) * (pad_ / 8);
    if (!read_all(fd_, data.data(), data.size()) || data.size() < row * height_) {
      close(fd_);
      fd_ = -1;
      continue;
    }
    s.w = width_;
    s.h = height_;
    s.px.resize((size_t)s.w * s.h);
    // A 5-6-5 screen gives its values as they are.
    const bool as_is = bpp_ == 16 && red_ == 0xF800 && green_ == 0x07E0 && blue_ == 0x001F;
    for (int y = 0; y < s.h; y++) {
      const uint8_t* p = data.data() + row * y;
      uint16_t* out = &s.px[(size_t)y * s.w];
      for (int x = 0; x < s.w; x++) {
        uint32_t v = bpp_ == 16 ? u16(p + 2 * x) : u32(p + 4 * x);
        out[x] = as_is ? (uint16_t)v : c565(channel(v, red_), channel(v, green_), channel(v, blue_));
      }
    }
  }
  return s;
}

// ---- pointer images ------------------------------------------------------

namespace {

// Allegro's default pointer from its tip: '#' black, 'o' white, '.' the
// ground showing through.
const char* const ARROW[] = {
    "##",        "#o#",       "#oo#",      "#ooo#",     "#oooo#",    "#ooooo#",
    "#oooooo#",  "#ooooooo#", "#oooooooo#", "#ooooo###", "#oo#oo#",   "#o#.#oo#",
    ".#..#oo#",  ".....#oo#", ".....#oo#", "......##",
};
const int ARROW_H = (int)(sizeof ARROW / sizeof ARROW[0]);

}  // namespace

bool pointer_image_at(const Shot& s, int x, int y) {
  // The tip's pixel is one up and left of the hot spot.
  x--, y--;
  if (x < 0 || y < 0 || x + 10 > s.w || y + ARROW_H > s.h) return false;
  for (int j = 0; j < ARROW_H; j++)
    for (int i = 0; ARROW[j][i]; i++) {
      char c = ARROW[j][i];
      if (c != '.' && s.at(x + i, y + j) != (c == '#' ? BLACK : WHITE)) return false;
    }
  return true;
}

std::vector<Spot> pointer_images(const Shot& s) {
  std::vector<Spot> found;
  for (int y = 0; y + ARROW_H <= s.h; y++)
    for (int x = 0; x + 10 <= s.w; x++)
      if (s.at(x, y) == BLACK && s.at(x + 1, y) == BLACK && pointer_image_at(s, x + 1, y + 1))
        found.push_back({x + 1, y + 1});
  return found;
}

Window::Window(const XServer& x, const Launch& launch) : display_(x.display()) {
  capture_ = std::make_unique<XCapture>(display_);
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

void Window::move(int x, int y) {
  pointer_ = {x, y};
  xdo({"mousemove", std::to_string(x), std::to_string(y)});
}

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

void Window::click_and_leave(int x, int y, int x2, int y2) {
  move(x, y);
  sleep_ms(50);
  press(1);
  sleep_ms(100);
  // One xdotool run sends the two requests back to back; Allegro's X11
  // driver reads the window's events every 10 ms, and so takes both at once.
  pointer_ = {x2, y2};
  xdo({"mouseup", "1", "mousemove", std::to_string(x2), std::to_string(y2)});
}

void Window::arrive_and_click(int x, int y) {
  pointer_ = {x, y};
  xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  sleep_ms(100);
  release(1);
}

void Window::release_and_click(int x, int y) {
  pointer_ = {x, y};
  xdo({"mouseup", "1", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  sleep_ms(100);
  release(1);
}

void Window::click_and_key(int x, int y, const std::string& keysym) {
  move(x, y);
  sleep_ms(50);
  xdo({"mousedown", "1", "mouseup", "1", "key", "--window", window_id_, keysym});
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

void Window::enter_path(const std::string& path) {
  // Keys typed while the program is held up wait in its key buffer, which
  // a long burst can overflow: the field is checked to hold the path before
  // Return, and typed again when it does not.
  for (int attempt = 0; attempt < 3; attempt++) {
    xdo({"key", "--window", window_id_, "End"});
    xdo({"key", "--window", window_id_, "--repeat", "160", "--delay", "3", "BackSpace"});
    xdo({"type", "--window", window_id_, "--delay", "5", path});
    if (wait_for([&](const Shot& sh) { return find_text(sh, path, {0, 0, 800, 600}, BLACK, WHITE, true).ok; },
                 nullptr, 3000))
      break;
  }
  xdo({"key", "--window", window_id_, "Return"});
}

void Window::park() {
  // The pointer is drawn into the screen: its arrow shows with its tip at the
  // park spot once the program has seen the pointer move there. Allegro
  // follows the pointer by its motion, so a motion seen before the graphics
  // mode was set leaves it off by a constant; a move into a corner of the
  // window, where its position stops at the screen's edge, puts the two
  // together again.
  auto arrow_there = [](const Shot& sh) { return pointer_image_at(sh, PARK_X, PARK_Y); };
  const int corners[][2] = {{0, 0}, {799, 599}};
  auto start = Clock::now();
  Shot s;
  for (int attempt = 0; attempt < 9; attempt++) {
    if (attempt > 0) {
      const int* c = corners[attempt % 2];
      move(c[0], c[1]);
      sleep_ms(30);
    }
    move(PARK_X, PARK_Y);
    auto t0 = Clock::now();
    while (ms_since(t0) < 1500 && running()) {
      s = shot();
      if (s.valid() && arrow_there(s)) return;
      sleep_ms(20);
    }
    if (!running()) return;
  }
  long ms = ms_since(start);
  ADD_FAILURE() << "the pointer does not show where it was moved; " << describe(s, ms, -1);
}

Shot Window::shot() { return capture_->shot(); }

bool Window::wait_for(const std::function<bool(const Shot&)>& pred, Shot* last, int timeout_ms) {
  auto t0 = Clock::now();
  auto changed = t0;  // when the screen last looked different
  Shot s, previous;
  for (;;) {
    bool alive = running();
    s = shot();
    if (s.valid() && pred(s)) {
      report_.clear();
      if (last) *last = std::move(s);
      return true;
    }
    if (s.valid() && previous.valid() && s.px != previous.px) changed = Clock::now();
    if (!alive || ms_since(t0) > timeout_ms) break;
    previous = s;
    sleep_ms(20);
  }
  report_ = describe(s, ms_since(t0), ms_since(changed));
  if (last) *last = std::move(s);
  return false;
}

std::string Window::describe(const Shot& last, long waited_ms, long still_ms) {
  auto seconds = [](long ms) {
    char b[32];
    snprintf(b, sizeof b, "%.1f s", ms / 1000.0);
    return std::string(b);
  };
  std::string r = "after " + seconds(waited_ms) + ": ";
  if (!running()) {
    r += "the program had ended with status " + std::to_string(status_) + " (stderr: " + stderr_text() + ")";
  } else if (!last.valid()) {
    r += "no screenshot could be taken";
  } else {
    // A pointer image where the pointer is not was drawn by the program
    // and left behind: a fault of its drawing, not slowness.
    bool pointer_seen = false;
    std::string stray;
    for (const Spot& p : pointer_images(last)) {
      if (p.x == pointer_.x && p.y == pointer_.y) {
        pointer_seen = true;
        continue;
      }
      stray += (stray.empty() ? "" : ", ") + std::string("a pointer image at ") + std::to_string(p.x) + "," +
               std::to_string(p.y) + " where the pointer is not";
    }
    if (!stray.empty()) r += stray + " (it is at " + std::to_string(pointer_.x) + "," + std::to_string(pointer_.y) + "); ";
    if (!pointer_seen) r += "no pointer image where the pointer is; ";
    // A screen that stopped changing long before the end of the wait shows
    // a program that is stuck or done; one still changing, a slow one.
    if (still_ms >= 0)
      r += still_ms >= waited_ms - 100 ? "the screen did not change during the wait"
                                       : "the screen last changed " + seconds(still_ms) + " before the end of the wait";
  }
  std::string kept = keep_failure_shot(last);
  if (!kept.empty()) r += "; its last screenshot: " + kept;
  return r;
}

std::string Window::title() {
  std::string out;
  if (!window_id_.empty()) xdo({"getwindowname", window_id_}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Window::has_class(const std::string& cls) {
  std::string ids;
  xdo({"search", "--class", "^" + cls + "$"}, &ids);
  return !window_id_.empty() && ids.find(window_id_) != std::string::npos;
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

bool strokes_show(const Shot& s, const std::string& text, const Rect& area, uint16_t bg) {
  TextMask m = render_text(text);
  if (m.w == 0 || !s.valid()) return false;
  int strokes = 0;
  for (int j = 0; j < m.h; j++)
    for (int i = 0; i < m.w; i++) strokes += m.at(i, j);
  int x1 = std::min(s.w, area.x + area.w) - m.w, y1 = std::min(s.h, area.y + area.h) - m.h;
  for (int y = std::max(0, area.y); y <= y1; y++)
    for (int x = std::max(0, area.x); x <= x1; x++) {
      // The strokes in the colour most of them have (a button's dotted
      // focus frame runs over some of them), other than bg ...
      int c = -1, same = 0;
      for (int j = 0; j < m.h; j++)
        for (int i = 0; i < m.w; i++) {
          if (!m.at(i, j)) continue;
          uint16_t p = s.at(x + i, y + j);
          if (c < 0) c = p;
          same += p == (uint16_t)c;
        }
      if (c < 0 || (uint16_t)c == bg || 10 * same < 9 * strokes) continue;
      // ... standing out from what lies between them: most of that is of
      // another colour (a plain patch of the strokes' colour holds no text).
      long between = 0, other = 0;
      for (int j = 0; j < m.h; j++)
        for (int i = 0; i < m.w; i++)
          if (!m.at(i, j)) {
            between++;
            other += s.at(x + i, y + j) != (uint16_t)c;
          }
      if (2 * other > between) return true;
    }
  return false;
}

}  // namespace kvwin
