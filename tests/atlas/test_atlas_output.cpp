// korvane-cli atlas when its output cannot be written or it is stopped: its
// pages appear whole or not at all, as every file of the export (a
// temporary name, renamed once whole), a page that cannot be written is
// named with the system's reason, and a full disk or a file-size limit
// stops the atlas with one line. Also the walking boxes of a room page,
// whose corners are signed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "writer/demo_room.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using kvtest::RunResult;
using kvtest::sh;
using kvtest::TempDir;

const std::string SAMPLE = KV_BUILD_DIR "/sample/";

std::string q(const std::string& s) { return "'" + s + "'"; }

// The lines of stderr that are failures: all but the notes of rooms whose
// objects include some without a picture of their own.
std::vector<std::string> failure_lines(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = err.find('\n', start)) != std::string::npos) {
    const std::string l = err.substr(start, end - start);
    start = end + 1;
    if (l.find(" no picture of its own") == std::string::npos && l.find(" no picture of their own") == std::string::npos)
      lines.push_back(l);
  }
  return lines;
}

// What is wrong with the pages and files under dir: a page that is not
// whole (empty, or cut before its end), a file left under a temporary
// name, a file larger than `limit` (0: any size). One line each.
std::string faults_under(const std::string& dir, uintmax_t limit = 0) {
  std::string faults;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename();
    const std::string rel = e.path().string().substr(dir.size());
    // The atlas names no file of its own with a leading dot.
    if (name[0] == '.' || (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0))
      faults += rel + ": temporary\n";
    if (limit && e.file_size() > limit) faults += rel + ": over the limit\n";
    if (e.path().extension() == ".html") {
      const std::string page = kvtest::slurp(e.path());
      const std::string end = "</html>\n";
      if (page.size() < end.size() || page.compare(page.size() - end.size(), end.size(), end) != 0)
        faults += rel + ": not whole (" + std::to_string(page.size()) + " bytes)\n";
    }
  }
  return faults;
}

// The same, said by a shell inside a mount namespace, where the files of a
// tmpfs mounted there are seen: `sh FILE DIR`.
const char SHELL_FAULTS[] =
    "for f in $(find \"$1\" -type f); do\n"
    "  case \"$f\" in\n"
    "    */.*|*.part) echo \"$f: temporary\";;\n"
    "    *.html) [ \"$(tail -c 8 \"$f\")\" = '</html>' ] || echo \"$f: not whole\";;\n"
    "  esac\n"
    "done\n";

// Whether this machine lets a test mount a small tmpfs of its own.
bool can_mount_tmpfs() {
  static int ok = -1;
  if (ok < 0) ok = sh("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp'").code == 0;
  return ok == 1;
}

// Names that are directories where the pages go: those pages cannot be
// written, and each says so with the system's reason; the rest of the
// atlas is written whole.
TEST(AtlasOutput, APageThatCannotBeWrittenSaysWhy) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir out;
    const std::string dir = out + "atlas/";
    ASSERT_TRUE(fs::create_directories(dir + "index.html"));
    ASSERT_TRUE(fs::create_directories(dir + "room002.html"));
    RunResult r = kvtest::cli({"atlas", SAMPLE, dir, "-j", jobs});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(failure_lines(r.err),
              (std::vector<std::string>{"korvane-cli: room002.html: cannot be written: Is a directory",
                                        "korvane-cli: index.html: cannot be written: Is a directory"}))
        << r.err;
    EXPECT_EQ(faults_under(dir), "");
    for (const char* page : {"room001.html", "room003.html", "costumes.html", "sounds.html", "atlas.css"})
      EXPECT_TRUE(fs::is_regular_file(dir + page)) << page;
  }
}

// When the output can take no more, the atlas stops at the first file that
// does not fit, with one line and the system's reason, exit status 1; no
// page is left empty or cut short, and nothing under a temporary name.
TEST(AtlasOutput, AFullDiskOrASizeLimitStopsWithOneLine) {
  struct Case {
    std::string what;
    std::string run;  // a shell command line; OUT is the atlas's directory
    std::string reason;
  };
  std::vector<Case> cases;
  for (const char* jobs : {"1", "4"}) {
    // The signal a file-size limit sends ignored, as a shell user's ulimit
    // may have it: files past 20,000 bytes cannot be written (the raw
    // rooms, the rooms' pages).
    cases.push_back({std::string("limit, -j ") + jobs,
                     "trap '' XFSZ; prlimit --fsize=20000 " + q(KV_CLI) + " atlas " + q(SAMPLE) + " OUT -j " + jobs,
                     "File too large"});
    cases.push_back({std::string("tmpfs, -j ") + jobs,
                     "unshare -rm sh -c \"mount -t tmpfs -o size=160k none OUT && " + std::string(KV_CLI) +
                         " atlas " + SAMPLE + " OUT -j " + jobs + "; echo >&2 status \\$?; sh OUT.sh OUT >OUT.faults\"",
                     "No space left on device"});
  }
  if (!can_mount_tmpfs()) {
    if (getenv("CI")) ADD_FAILURE() << "unshare cannot mount a tmpfs here";
    cases.erase(std::remove_if(cases.begin(), cases.end(), [](const Case& c) { return c.what[0] == 't'; }),
                cases.end());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    const std::string out = top + "out";
    ASSERT_TRUE(fs::create_directory(out));
    {
      std::ofstream script(out + ".sh");
      script << SHELL_FAULTS;
    }
    std::string cmd = c.run;
    for (size_t at; (at = cmd.find("OUT")) != std::string::npos;) cmd.replace(at, 3, out);
    RunResult r = sh(cmd);
    std::string err = r.err;
    if (c.what[0] == 't') {
      // The files are seen from inside the namespace only: judged there.
      const size_t at = err.rfind("status ");
      EXPECT_NE(at, std::string::npos) << err;
      if (at == std::string::npos) continue;
      EXPECT_EQ(err.substr(at), "status 1\n");
      err = err.substr(0, at);
      EXPECT_EQ(kvtest::slurp(out + ".faults"), "");
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(faults_under(out + "/", 20000), "");
    }
    const std::vector<std::string> lines = failure_lines(err);
    EXPECT_EQ(lines.size(), 1u) << err;
    if (lines.empty()) continue;
    const std::string tail = ": cannot be written: " + c.reason;
    EXPECT_TRUE(lines[0].rfind("korvane-cli: ", 0) == 0 && lines[0].size() > tail.size() &&
                lines[0].compare(lines[0].size() - tail.size(), tail.size(), tail) == 0)
        << lines[0];
    // An index small enough to fit lists it.
    const std::string index = kvtest::slurp(out + "/index.html");
    if (!index.empty()) {
      EXPECT_NE(index.find("<li>" + lines[0].substr(13) + "</li>"), std::string::npos);
    }
  }
}

// A game whose atlas takes a while: 200 rooms of version 8, 1600 x 200
// pixels each.
struct BigGame {
  TempDir dir;
  BigGame() {
    writer::GameDesc g;
    g.version = 8;
    for (unsigned r = 1; r <= 200; r++) g.rooms.push_back(writer::demo_room(8, r, 77));
    std::string err;
    EXPECT_TRUE(writer::write_game(g, dir.path, &err)) << err;
  }
};

unsigned pages_in(const std::string& dir) {
  std::error_code ec;
  unsigned n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    n += it->path().extension() == ".html";
  return n;
}

// Stopped by SIGTERM once it has written its first pages, the atlas ends by
// that signal and leaves no page empty or cut short, and no temporary file.
TEST(AtlasOutput, AnInterruptedAtlasLeavesNoPartialPage) {
  BigGame game;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir out;
    const std::string dir = out + "atlas/";
    // The shell says its number and becomes the atlas.
    FILE* p = popen(("echo $$; exec " + q(KV_CLI) + " atlas " + q(game.dir.path) + " " + q(dir) + " -j " + jobs +
                     " 2>/dev/null")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    int pid = 0;
    ASSERT_EQ(fscanf(p, "%d", &pid), 1);
    const auto start = std::chrono::steady_clock::now();
    while (pages_in(dir) < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = pclose(p);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "not ended by SIGTERM: " << status;
    EXPECT_FALSE(fs::exists(dir + "index.html")) << "the atlas was not stopped in the middle";
    EXPECT_EQ(faults_under(dir), "");
    EXPECT_GE(pages_in(dir), 3u);
  }
}

// Walking box corners are signed: a corner left of the room stands in the
// room page's table and its overlay as it is in the file.
TEST(AtlasBoxes, CornersLeftOfTheRoomAreNegative) {
  for (int v : {4, 6, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    writer::GameDesc g;
    g.version = v;
    g.rooms = {writer::demo_room(v, 1, 5)};
    g.rooms[0].boxes = {{{-32000, 10, 100, 10, 100, 50, -32000, 50}, 12}};
    TempDir game, out;
    ASSERT_TRUE(writer::write_game(g, game.path));
    RunResult r = kvtest::cli({"atlas", game.path, out.path});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string page = kvtest::slurp(out + "room001.html");
    EXPECT_NE(page.find("<td>(-32000, 10), (100, 10), (100, 50), (-32000, 50)</td>"), std::string::npos);
    EXPECT_NE(page.find("points=\"-31999.5,10.5 100.5,10.5 100.5,50.5 -31999.5,50.5\""), std::string::npos);
  }
}

}  // namespace
