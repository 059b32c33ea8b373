// korvane-cli when things go wrong around it: killed or interrupted in the
// middle of an export (no worker goes on, no partial file stays), a full
// disk or a file-size limit (by ulimit too: one line, the export stops), a
// stdout that cannot be written, files it may not read or write (the
// system's reason, never "not found"), and links planted in its output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/fixtures.h"
#include "support/cli_run.h"
#include "writer/demo_room.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvtest::RunResult;
using kvtest::sh;

std::string q(const std::string& s) { return "'" + s + "'"; }

// Every file under dir by name, with its bytes.
std::map<std::string, writer::Bytes> tree(const std::string& dir) {
  std::map<std::string, writer::Bytes> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = kvtest::read_file(e.path().string());
  return files;
}

// A game large enough that its export takes a while: version 8 rooms of
// 1600 x 200 pixels with their objects.
struct BigGame {
  fx::TempDir dir;
  BigGame() {
    writer::GameDesc g;
    g.version = 8;
    for (unsigned r = 1; r <= 120; r++) g.rooms.push_back(writer::demo_room(8, r, 77));
    std::string err;
    EXPECT_TRUE(writer::write_game(g, dir.path, &err)) << err;
  }
};

BigGame& big_game() {
  static BigGame g;
  return g;
}

// The files a whole export writes (PNG level 9, the slowest).
const std::map<std::string, writer::Bytes>& whole_export() {
  static fx::TempDir out;
  static std::map<std::string, writer::Bytes> files;
  if (files.empty()) {
    RunResult r = kvtest::cli({"export", big_game().dir.path, out.path, "--png-level", "9", "-j", "4"});
    EXPECT_EQ(r.code, 0) << r.err;
    files = tree(out.path);
  }
  return files;
}

// Starts korvane-cli with `args` as a child of this process (its own, so
// that the test signals it and nothing else), stdout and stderr into files.
pid_t spawn_cli(const std::vector<std::string>& args, const std::string& err_file) {
  std::vector<std::string> words = {KV_CLI};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The signals as a shell started from a terminal leaves them.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t def, none;
  sigemptyset(&def);
  sigaddset(&def, SIGINT);
  sigaddset(&def, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&at, &def);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, KV_CLI, &fa, &at, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  return pid;
}

size_t count_files(const std::string& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) n++;
  return n;
}

// Killed or interrupted once it has written its first files, the export
// ends by that signal; no worker process outlives it, and every file in
// OUTDIR is one a whole export writes, byte for byte (no temporary file, no
// empty or partial one).
TEST(Interrupts, NoProcessAndNoPartialFileRemain) {
  const auto& whole = whole_export();
  ASSERT_GT(whole.size(), 400u);
  // Orphaned workers come to this process: once the export is reaped, any
  // child still there is a worker that went on without it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const struct {
    int sig;
    const char* jobs;
  } cases[] = {{SIGTERM, "4"}, {SIGINT, "4"}, {SIGTERM, "1"}, {SIGINT, "1"}, {SIGKILL, "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + ", -j " + c.jobs);
    fx::TempDir out, io;
    pid_t pid = spawn_cli({"export", big_game().dir.path, out.path, "--png-level", "9", "-j", c.jobs},
                          io + "err");
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    while (count_files(out.path) < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(pid, c.sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    if (c.sig == SIGKILL) {
      // The main process could not end its workers: they end with it (by
      // the signal they asked for); wait for them, briefly.
      const auto killed = std::chrono::steady_clock::now();
      while (waitpid(-1, nullptr, WNOHANG) >= 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a worker is still running";
    EXPECT_EQ(errno, ECHILD);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    const auto left = tree(out.path);
    EXPECT_LT(left.size(), whole.size()) << "the export was not stopped in the middle";
    for (const auto& f : left) {
      auto w = whole.find(f.first);
      if (w == whole.end())
        ADD_FAILURE() << f.first << " is no file of the export";
      else if (w->second != f.second)
        ADD_FAILURE() << f.first << " is not whole: " << f.second.size() << " of " << w->second.size()
                      << " bytes";
    }
    EXPECT_EQ(kvtest::slurp(io + "err"), "");
  }
}

// Whether this machine lets a test mount a small tmpfs of its own (a user
// and mount namespace, as any user may make where the kernel allows it).
bool can_mount_tmpfs() {
  static int ok = -1;
  if (ok < 0) ok = sh("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp'").code == 0;
  return ok == 1;
}

// The output can take no more: the export stops at the first file that does
// not fit, says so once with the system's reason and exits 1; what it wrote
// before is whole, and nothing is left under a temporary name.
TEST(FullDisk, StopsWithOneLine) {
  const std::string game = KV_BUILD_DIR "/sample/";
  fx::TempDir ref;
  ASSERT_EQ(kvtest::cli({"export", game, ref.path, "--raw"}).code, 0);
  const auto whole = tree(ref.path);
  struct Case {
    const char* what;
    std::string run;    // a shell command line; OUT is the output directory
    std::string reason;
  };
  std::vector<Case> cases;
  for (const char* jobs : {"1", "4"}) {
    // A file-size limit (with the signal it sends ignored, as a shell
    // user's ulimit may have it): files past 8 KiB cannot be written.
    cases.push_back({"limit", std::string("trap '' XFSZ; prlimit --fsize=8192 '" KV_CLI "' export ") + q(game) +
                                  " OUT --raw -j " + jobs,
                     "File too large"});
    // The shell's own limit, its signal not ignored: korvane-cli ignores it
    // itself, and no process is ended by it.
    cases.push_back({"ulimit", std::string("ulimit -f 16 && '" KV_CLI "' export ") + q(game) + " OUT --raw -j " + jobs,
                     "File too large"});
    cases.push_back({"tmpfs", std::string("unshare -rm sh -c \"mount -t tmpfs -o size=48k none OUT && '" KV_CLI
                                          "' export ") + q(game) + " OUT --raw -j " + jobs + "; echo >&2 status \\$?;" +
                                   " ls -A OUT >OUT.list\"",
                     "No space left on device"});
  }
  if (!can_mount_tmpfs()) {
    if (getenv("CI")) ADD_FAILURE() << "unshare cannot mount a tmpfs here";
    cases.erase(std::remove_if(cases.begin(), cases.end(), [](const Case& c) { return std::string(c.what) == "tmpfs"; }),
                cases.end());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    fx::TempDir top;
    const std::string out = top + "out";
    ASSERT_TRUE(fs::create_directory(out));
    std::string cmd = c.run;
    for (size_t at; (at = cmd.find("OUT")) != std::string::npos;) cmd.replace(at, 3, out);
    RunResult r = sh(cmd);
    std::string err = r.err;
    if (std::string(c.what) == "tmpfs") {
      // The files are seen from inside the namespace only: listed there.
      const size_t at = err.rfind("status ");
      ASSERT_NE(at, std::string::npos) << err;
      EXPECT_EQ(err.substr(at), "status 1\n");
      err = err.substr(0, at);
      std::string listed = kvtest::slurp(out + ".list");
      EXPECT_EQ(listed.find(".part"), std::string::npos) << listed;
      EXPECT_LT(std::count(listed.begin(), listed.end(), '\n'), (long)whole.size()) << listed;
    } else {
      EXPECT_EQ(r.code, 1);
      const auto left = tree(out);
      EXPECT_LT(left.size(), whole.size());
      for (const auto& f : left) {
        auto w = whole.find(f.first);
        EXPECT_TRUE(w != whole.end() && w->second == f.second) << f.first;
        EXPECT_LE(f.second.size(), 8192u) << f.first;
      }
    }
    // One line: "NAME: cannot be written: REASON" (beside the notes of the
    // rooms with objects that have no picture of their own, no failures).
    for (size_t at; (at = err.find(" have no picture of their own\n")) != std::string::npos ||
                    (at = err.find(" has no picture of its own\n")) != std::string::npos;) {
      const size_t start = err.rfind('\n', at);
      const size_t end = err.find('\n', at);
      err.erase(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string tail = ": cannot be written: " + c.reason + "\n";
    EXPECT_TRUE(err.rfind("korvane-cli: ", 0) == 0 && err.size() > tail.size() &&
                err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
        << err;
  }
}

// Symbolic links planted at names of the output inside OUTDIR, to files and
// directories outside it, dangling, or a chain of them: each is replaced by
// the file, as tar replaces one, and nothing outside OUTDIR is written. The
// export is that of an empty OUTDIR.
TEST(Links, TheFileTakesTheLinksPlace) {
  const std::string game = KV_BUILD_DIR "/sample/";
  fx::TempDir ref;
  RunResult plain = kvtest::cli({"export", game, ref.path, "--raw"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const auto whole = tree(ref.path);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fx::TempDir top;
    const std::string out = top + "out/", outside = top + "outside/";
    ASSERT_TRUE(fs::create_directories(out) && fs::create_directories(outside + "dir"));
    ASSERT_TRUE(writer::write_file(outside + "file", {'k', 'e', 'e', 'p'}));
    ASSERT_TRUE(writer::write_file(outside + "dir/ROOM001.png", {'i', 'n'}));
    const std::pair<const char*, std::string> links[] = {
        {"ROOM001.png", "../outside/file"},       // a file, by a relative path
        {"SOUND.001", outside + "file"},          // a file, by its whole path
        {"OBJ017.png", outside + "dir"},          // a directory
        {"DIGI001.wav", "../outside/dir/"},       // a directory, by its name with a '/'
        {"SOUND001_1.mid", "../outside/none"},    // to nothing
        {"SCRIPT.001.txt", "../outside/hop"},     // a chain, ending at nothing
        {"COSTUME001_000.png", "COSTUME001_000.png"},  // itself
    };
    ASSERT_EQ(symlink("deeper", (outside + "hop").c_str()), 0);
    for (const auto& l : links) ASSERT_EQ(symlink(l.second.c_str(), (out + l.first).c_str()), 0) << l.first;
    const auto before = kvtest::as_it_lies(outside);
    RunResult r = kvtest::cli({"export", game, out, "--raw", "-j", jobs});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(kvtest::as_it_lies(outside), before) << "written outside OUTDIR";
    for (const auto& e : fs::directory_iterator(out)) EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
    const auto got = tree(out);
    EXPECT_EQ(got.size(), whole.size());
    for (const auto& f : whole) EXPECT_TRUE(got.count(f.first) && got.at(f.first) == f.second) << f.first;
  }
}

// Output that cannot be written is a failure of every command: one line
// with the system's reason, exit status 1.
TEST(Stdout, AFullDeviceIsAWriteError) {
  const std::string game = KV_BUILD_DIR "/sample/";
  for (const std::string& args : {"info " + game, "list " + game, "list --json " + game, "info --json " + game,
                                  "objects " + game + " 1", "objects --json " + game + " 1", std::string("--help"),
                                  std::string("--version"), std::string("help export"), std::string("export --help")}) {
    SCOPED_TRACE(args);
    RunResult ok = sh("'" KV_CLI "' " + args);
    EXPECT_EQ(ok.code, 0) << ok.err;
    RunResult full = sh("'" KV_CLI "' " + args + " >/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "korvane-cli: write error: No space left on device\n");
  }
}

// Runs a shell command line as a user without privileges when the tests run
// as root (who may read and write anything), so that permissions apply.
RunResult as_user(const std::string& command) {
  if (geteuid() != 0) return sh(command);
  return sh("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + q(command));
}

// korvane-cli and its datafile where that user may run them, whatever the
// permissions of the build tree.
std::string user_cli() {
  static fx::TempDir dir;
  static bool copied = false;
  if (!copied) {
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(KV_CLI, dir + "korvane-cli");
    fs::copy_file(KV_BUILD_DIR "/korvane.dat", dir + "korvane.dat");
    fs::permissions(dir + "korvane-cli", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir + "korvane.dat", fs::perms::owner_all | fs::perms::others_read);
    copied = true;
  }
  return dir + "korvane-cli";
}

// Lets that user into a directory made by the tests.
void open_up(const std::string& dir, fs::perms p = fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec) {
  fs::permissions(dir, p);
}

// A file that is there but cannot be read is named with the system's reason
// ("Permission denied"), never as missing; so are directories that cannot
// be read or written.
TEST(Reasons, FilesThatCannotBeReadOrWritten) {
  struct Case {
    int version;
    const char* locked;            // a game file made unreadable ("" for none)
    std::vector<std::string> args;  // GAME and OUT stand for the game and an output directory
    int code;
    std::string err;  // what stderr says (GAME, OUT replaced)
  };
  const std::vector<Case> cases = {
      // The room file of the export's entries: named once, at the end.
      {5, "DISK01.LEC", {"export", "GAME", "OUT/x", "--only", "rooms", "--raw"}, 1,
       "korvane-cli: GAMEDISK01.LEC: Permission denied, 5 entries not exported\n"},
      {5, "DISK01.LEC", {"objects", "GAME", "1"}, 1, "korvane-cli: GAMEDISK01.LEC: Permission denied\n"},
      // The index, and a file the detection reads.
      {5, "000.LFL", {"info", "GAME"}, 2, "korvane-cli: GAME000.LFL: Permission denied\n"},
      {3, "00.LFL", {"list", "GAME"}, 2, "korvane-cli: GAME00.LFL: Permission denied\n"},
      // Output directories that cannot be made or written.
      {8, "", {"export", "GAME", "OUT/locked/new"}, 2,
       "korvane-cli: cannot create OUT/locked/new/: Permission denied\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(std::to_string(c.version) + ": " + what);
    fx::TempDir game, out;
    ASSERT_TRUE(writer::write_game(fx::standard_game(c.version), game.path));
    open_up(game.path);
    open_up(out.path, fs::perms::all);
    fs::create_directory(out + "locked");
    open_up(out + "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    if (*c.locked) fs::permissions(game + c.locked, fs::perms::none);
    auto put = [&](std::string s) {
      for (size_t at; (at = s.find("GAME")) != std::string::npos;) s.replace(at, 4, game.path);
      for (size_t at; (at = s.find("OUT")) != std::string::npos;) s.replace(at, 3, out.path.substr(0, out.path.size() - 1));
      return s;
    };
    std::string cmd = q(user_cli());
    for (const auto& a : c.args) cmd += " " + q(put(a));
    RunResult r = as_user(cmd);
    EXPECT_EQ(r.code, c.code);
    if (c.code == 1 && c.args[0] == "export") {
      // After the line of each entry that failed.
      const std::string want = put(c.err);
      EXPECT_TRUE(r.err.size() >= want.size() && r.err.compare(r.err.size() - want.size(), want.size(), want) == 0)
          << r.err;
    } else {
      EXPECT_EQ(r.err, put(c.err));
    }
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  }

  // A game directory that cannot be read, an output directory that cannot
  // be written.
  fx::TempDir game, out;
  ASSERT_TRUE(writer::write_game(fx::standard_game(8), game.path));
  open_up(game.path);
  open_up(out.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                        fs::perms::others_exec);
  RunResult r = as_user(q(user_cli()) + " export " + q(game.path) + " " + q(out.path) + " --only rooms");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("korvane-cli: ROOM001.png: cannot be written: Permission denied\n", 0), 0u) << r.err;
  EXPECT_TRUE(fs::is_empty(out.path));
  fs::permissions(game.path, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_exec);
  r = as_user(q(user_cli()) + " info " + q(game.path));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvane-cli: " + game.path + ": Permission denied\n");
}

}  // namespace
