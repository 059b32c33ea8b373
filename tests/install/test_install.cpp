// The installed tree and the Debian package: every file where it belongs,
// programs that run from there on their own (finding the datafile beside
// them), manual pages that render cleanly and name every option, the bash
// completion, and the package's dependencies worked out from its programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::TempDir;

using Result = kvtest::RunResult;
using kvtest::sh;
using kvtest::slurp;

std::string q(const std::string& s) { return "'" + s + "'"; }

// Every file under root, by its path from root.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) s.insert(fs::relative(e.path(), root).string());
  return s;
}

// What an install puts under its prefix.
const unsigned ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

std::set<std::string> installed_files() {
  std::set<std::string> s = {"bin/korvane-cli", "bin/korvane-mkgame", "share/korvane/korvane.dat",
                             "share/man/man1/korvane-cli.1.gz", "share/man/man1/korvane-mkgame.1.gz",
                             "share/bash-completion/completions/korvane-cli",
                             "share/doc/korvane/copyright", "share/doc/korvane/changelog.gz"};
  if (KV_HAVE_WINDOW) {
    s.insert({"bin/korvane", "share/man/man1/korvane.1.gz", "share/applications/korvane.desktop",
              "share/metainfo/org.example.korvane.metainfo.xml"});
    for (unsigned size : ICON_SIZES)
      s.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/korvane.png");
  }
  return s;
}

const std::string BUILD = KV_BUILD_DIR;
const std::string SAMPLE = BUILD + "/sample/";

// korvane-cli of the build tree, run from `cwd`.
Result built_cli(const std::string& args, const std::string& cwd) {
  return sh("cd " + q(cwd) + " && " + q(BUILD + "/korvane-cli") + " " + args);
}

TEST(Install, TheTreeHoldsEveryFileAndRunsOnItsOwn) {
  TempDir prefix, cwd;
  Result inst = sh(q(KV_CMAKE) + " --install " + q(BUILD) + " --prefix " + q(prefix.path));
  ASSERT_EQ(inst.code, 0) << inst.out << inst.err;
  EXPECT_EQ(files_under(prefix.path), installed_files());

  // From a directory without a datafile, the installed program finds the one
  // in ../share/korvane: German object names need its tables.
  const std::string cli = q(prefix + "bin/korvane-cli");
  for (const std::string& args : {"info " + q(SAMPLE), "objects " + q(SAMPLE) + " 1 --lang german",
                                  "list " + q(SAMPLE) + " --json"}) {
    SCOPED_TRACE(args);
    Result want = built_cli(args, cwd.path);
    Result got = sh("cd " + q(cwd.path) + " && " + cli + " " + args);
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
    EXPECT_NE(got.out, "");
  }
  Result version = sh(cli + " --version");
  EXPECT_EQ(version.out, std::string("korvane-cli ") + KV_VERSION + "\n");
  if (KV_HAVE_WINDOW) {
    Result window = sh(q(prefix + "bin/korvane") + " --version");
    EXPECT_EQ(window.code, 0);
    EXPECT_EQ(window.out, std::string("korvane ") + KV_VERSION + "\n");
  }

  // The desktop entry starts the installed window with its installed icon.
  if (KV_HAVE_WINDOW) {
    std::map<std::string, std::string> entry;
    std::istringstream in(slurp(prefix + "share/applications/korvane.desktop"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(in, line))
      if (line.find('=') != std::string::npos)
        entry[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Exec"], "korvane %f");
    EXPECT_TRUE(fs::exists(prefix + "bin/" + entry["Exec"].substr(0, entry["Exec"].find(' '))));
    EXPECT_TRUE(fs::exists(prefix + "share/icons/hicolor/48x48/apps/" + entry["Icon"] + ".png"));
    // Desktops match the window to its entry by the window's X class.
    EXPECT_EQ(entry["StartupWMClass"], "korvane");
  }

  // A program copied out of the build tree, run where no korvane.dat is,
  // finds none: no path of the build is searched.
  TempDir alone;
  fs::copy_file(BUILD + "/korvane-cli", alone + "korvane-cli");
  fs::permissions(alone + "korvane-cli", fs::perms::owner_all);
  Result none = sh("cd " + q(cwd.path) + " && " + q(alone + "korvane-cli") + " objects " + q(SAMPLE) + " 1");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "korvane-cli: KORVANE.DAT not found!\n");

  // It is that copy that is loaded (the build tree's comes only after it): a
  // broken one there is a missing datafile.
  std::ofstream(prefix + "share/korvane/korvane.dat", std::ios::trunc) << "not a datafile";
  Result broken = sh("cd " + q(cwd.path) + " && " + cli + " objects " + q(SAMPLE) + " 1");
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.err, "korvane-cli: KORVANE.DAT not found!\n");
}

// The icons the build draws: PNG files of their size, 8-bit RGB, in more
// than a few colours (a picture, not a blank square).
TEST(Install, IconsAreDrawnAtTheirSizes) {
  for (unsigned size : ICON_SIZES) {
    SCOPED_TRACE(size);
    std::string png = slurp(BUILD + "/dist/icon-" + std::to_string(size) + ".png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto be32 = [&](size_t at) {
      return (unsigned)(uint8_t)png[at] << 24 | (unsigned)(uint8_t)png[at + 1] << 16 |
             (unsigned)(uint8_t)png[at + 2] << 8 | (unsigned)(uint8_t)png[at + 3];
    };
    EXPECT_EQ(be32(16), size);
    EXPECT_EQ(be32(20), size);
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 2);  // RGB
    Result colours = sh("convert " + q(BUILD + "/dist/icon-" + std::to_string(size) + ".png") +
                        " -format %k info:");
    ASSERT_EQ(colours.code, 0) << colours.err;
    EXPECT_GT(std::stoi(colours.out), 16) << colours.out;
  }
}

// The option words of a usage text: "--raw", "-h", ... (a '-' after a
// blank, '[' or '|', then a letter).
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> s;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '-' || (i > 0 && !strchr(" \t\n[|", text[i - 1]))) continue;
    size_t j = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
    if (j >= text.size() || !isalpha((unsigned char)text[j])) continue;
    while (j < text.size() && (isalnum((unsigned char)text[j]) || text[j] == '-')) j++;
    s.insert(text.substr(i, j - i));
    i = j;
  }
  return s;
}

TEST(Install, ManualPagesRenderCleanlyAndNameEveryOption) {
  // Each page and the sections it must have.
  std::map<std::string, std::vector<std::string>> pages = {
      {"korvane-cli", {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES"}},
      {"korvane-mkgame", {"SYNOPSIS", "EXIT STATUS"}}};
  if (KV_HAVE_WINDOW) pages["korvane"] = {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"};
  for (const auto& [page, sections] : pages) {
    SCOPED_TRACE(page);
    std::string built = BUILD + "/dist/" + page + ".1";
    // groff's warnings (-ww) name every fault of the page's markup.
    Result lint = sh("groff -man -Tutf8 -ww -z " + q(built));
    EXPECT_EQ(lint.code, 0);
    EXPECT_EQ(lint.err, "");
    Result shown = sh("gzip -dc " + q(built + ".gz") + " | groff -man -Tutf8 -P-cbou");
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find(std::string("korvane ") + KV_VERSION), std::string::npos) << shown.out;
    for (const std::string& section : sections)
      EXPECT_NE(shown.out.find("\n" + section + "\n"), std::string::npos) << section;
    if (page == "korvane-cli") {
      Result usage = sh(q(BUILD + "/korvane-cli") + " --help");
      std::set<std::string> options = options_in(usage.out);
      EXPECT_TRUE(options.count("--json") && options.count("--raw")) << usage.out;
      options.insert({"-h", "-V"});
      for (const auto& o : options)
        EXPECT_NE(shown.out.find(o), std::string::npos) << o << " is not in the manual page";
      for (const char* cmd : {"info", "list", "export", "objects", "scripts", "script", "text", "help"})
        EXPECT_NE(shown.out.find(std::string("korvane-cli ") + cmd), std::string::npos) << cmd;
    }
    if (page == "korvane") {
      // The files a user looks for when the window or its sound misbehaves.
      for (const char* named : {".allegrorc", "korvane/freepats", "XDG_CACHE_HOME", "DISPLAY", ".png"})
        EXPECT_NE(shown.out.find(named), std::string::npos) << named;
    }
  }
}

TEST(Install, BashCompletionOffersCommandsOptionsAndValues) {
  const std::string script = KV_SOURCE_DIR "/dist/korvane-cli.bash";
  // The words after "korvane-cli", the last one being completed.
  TempDir scratch;
  auto complete = [&](const std::vector<std::string>& words) {
    std::string arr = "korvane-cli";
    for (const auto& w : words) arr += " " + q(w);
    std::ofstream(scratch + "run.sh", std::ios::trunc)
        << "source " << q(script) << "\nCOMP_WORDS=(" << arr << ")\nCOMP_CWORD=" << words.size()
        << "\n_korvane_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    Result r = sh("bash " + q(scratch + "run.sh"));
    EXPECT_EQ(r.err, "");
    std::set<std::string> s;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) s.insert(l);
    return s;
  };
  const struct {
    std::vector<std::string> words;
    std::set<std::string> offered;
  } cases[] = {
      {{""}, {"info", "list", "export", "objects", "scripts", "script", "text", "atlas", "help"}},
      {{"-"}, {"--help", "--version"}},
      {{"ex"}, {"export"}},
      {{"help", ""}, {"info", "list", "export", "objects", "scripts", "script", "text", "atlas", "help"}},
      {{"atlas", "game", "out", "-"}, {"-j", "--help"}},
      {{"help", "info", ""}, {}},
      // Options before the command and their values are passed over.
      {{"--raw", "-j", "2", "ex"}, {"export"}},
      {{"-j", "2", "export", "game", "out", "--fo"}, {"--format"}},
      {{"--only=rooms", "export", "-"}, {"--raw", "--only", "--mask", "--boxes", "--c64", "--format",
                                         "--png-level", "-j", "--palette-room", "--sheet", "--fps",
                                         "--help"}},
      // --opt=value, in one word or split at '=' as bash splits it.
      {{"export", "game", "out", "--only=rooms,co"}, {"--only=rooms,costumes"}},
      {{"export", "game", "out", "--only", "=", "rooms,co"}, {"rooms,costumes"}},
      {{"export", "game", "out", "--format", "=", ""}, {"png", "pcx", "gif"}},
      {{"objects", "game", "1", "--lang=ge"}, {"--lang=german"}},
      {{"objects", "--lang", "hebrew", "game", ""}, {}},
      {{"info", "game", "--j"}, {"--json"}},
      {{"export", "game", "out", "--o"}, {"--only"}},
      {{"export", "game", "out", "--only", "rooms,co"}, {"rooms,costumes"}},
      {{"export", "game", "out", "--only", "s"}, {"scripts", "sounds"}},
      {{"export", "game", "out", "--format", ""}, {"png", "pcx", "gif"}},
      {{"export", "game", "out", "--only", "a"}, {"animations"}},
      {{"export", "game", "out", "--png-level", "9"}, {"9"}},
      {{"objects", "game", "1", "--lang", "h"}, {"hebrew"}},
      {{"objects", "game", ""}, {}},
      {{"text", "game", "--format", ""}, {"tsv", "json", "po"}},
      {{"text", "game", "--format=j"}, {"--format=json"}},
      {{"script", "game", ""}, {}},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& w : c.words) what += w + " ";
    SCOPED_TRACE(what);
    EXPECT_EQ(complete(c.words), c.offered);
  }
  // Every option of each command's usage line is offered after that command.
  Result usage = sh(q(BUILD + "/korvane-cli") + " --help");
  std::vector<std::string> lines;
  std::istringstream in(usage.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::set<std::string> seen;
  for (size_t k = 0; k < lines.size(); k++) {
    std::string cmd;
    for (const char* c : {"info", "list", "export", "objects", "scripts", "script", "text"})
      if (lines[k].find(std::string("korvane-cli ") + c + " ") != std::string::npos) cmd = c;
    if (cmd.empty()) continue;
    seen.insert(cmd);
    // A usage goes on in the lines below it that start with blanks.
    std::string text = lines[k];
    for (size_t m = k + 1; m < lines.size() && lines[m][0] == ' ' &&
                           lines[m].find("korvane-cli") == std::string::npos; m++)
      text += lines[m];
    std::set<std::string> offered = complete({cmd, "game", "out", "-"});
    for (const auto& o : options_in(text))
      EXPECT_TRUE(offered.count(o)) << o << " is not completed after " << cmd;
  }
  EXPECT_EQ(seen.size(), 7u) << usage.out;

  // File names for PATH and OUTDIR, whole even with blanks in them.
  TempDir d;
  fs::create_directories(d + "my games/one");
  std::ofstream(d + "my games/GAME.000") << "x";
  EXPECT_EQ(complete({"info", d + "my g"}), std::set<std::string>{d + "my games"});
  EXPECT_EQ(complete({"info", d + "my games/GA"}), std::set<std::string>{d + "my games/GAME.000"});
  EXPECT_EQ(complete({"export", "-j", "2", d + "my games/GAME.000", d + "my games/o"}),
            std::set<std::string>{d + "my games/one"});

  // shellcheck finds nothing to say (COMPREPLY from mapfile, not from a
  // split command substitution).
  Result lint = sh("shellcheck -s bash " + q(script));
  EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
  EXPECT_EQ(slurp(script).find("COMPREPLY=($("), std::string::npos);
}

TEST(Package, TheDebianPackageRunsFromAScratchRoot) {
  TempDir out, root, cwd;
  // Into a directory of its own, so that it meets no `make deb` running beside it.
  Result pack = sh("cd " + q(out.path) + " && " + q(KV_CPACK) + " -G DEB --config " +
                q(BUILD + "/CPackConfig.cmake") + " -B " + q(out.path));
  ASSERT_EQ(pack.code, 0) << pack.out << pack.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(out.path))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_NE(deb, "") << pack.out;
  EXPECT_EQ(fs::path(deb).filename().string().rfind(std::string("korvane_") + KV_VERSION + "_", 0),
            0u)
      << deb;

  auto field = [&](const char* name) { return sh("dpkg-deb -f " + q(deb) + " " + name).out; };
  EXPECT_EQ(field("Package"), "korvane\n");
  EXPECT_EQ(field("Version"), std::string(KV_VERSION) + "\n");
  EXPECT_NE(field("Recommends").find("freepats"), std::string::npos);
  EXPECT_EQ(field("Section"), "utils\n");
  EXPECT_EQ(field("Maintainer"), "KORVANE developers <korvane@example.org>\n");
  // No Homepage: the project has none yet.
  EXPECT_EQ(sh("dpkg-deb -f " + q(deb)).out.find("Homepage:"), std::string::npos);

  // What a Debian maintainer's tools say of the package: nothing to mend.
  Result lint = sh("lintian --fail-on error,warning " + q(deb));
  EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out, "");
  const std::string depends = field("Depends");

  Result x = sh("dpkg-deb -x " + q(deb) + " " + q(root.path));
  ASSERT_EQ(x.code, 0) << x.err;
  std::set<std::string> want;
  for (const auto& f : installed_files()) want.insert("usr/" + f);
  EXPECT_EQ(files_under(root.path), want);

  // The licence: the project's and that of the GNU Unifont glyphs in
  // korvane.dat, in Debian's machine-readable form; the GPL's text is
  // Debian's own copy, which the source carries as COPYING.
  const std::string copyright = slurp(root + "usr/share/doc/korvane/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  for (const char* said : {"\nFiles: *\n", "\nFiles: korvane.dat\n", "GNU Unifont", "\nLicense: GPL-2+\n",
                           "/usr/share/common-licenses/GPL-2"})
    EXPECT_NE(copyright.find(said), std::string::npos) << said;
  EXPECT_EQ(slurp(KV_SOURCE_DIR "/COPYING"), slurp("/usr/share/common-licenses/GPL-2"));
  // The changelog, newest entry first, of this version.
  Result changelog = sh("gzip -dc " + q(root + "usr/share/doc/korvane/changelog.gz"));
  EXPECT_EQ(changelog.out.rfind(std::string("korvane (") + KV_VERSION + ") unstable; urgency=medium\n", 0), 0u)
      << changelog.out;

  if (KV_HAVE_WINDOW) {
    Result desktop = sh("desktop-file-validate " + q(root + "usr/share/applications/korvane.desktop"));
    EXPECT_EQ(desktop.code, 0);
    EXPECT_EQ(desktop.out + desktop.err, "");
    Result meta = sh("appstreamcli validate --no-net --pedantic " +
                     q(root + "usr/share/metainfo/org.example.korvane.metainfo.xml"));
    EXPECT_EQ(meta.code, 0) << meta.out;
    EXPECT_EQ(meta.out.find("\nE: "), std::string::npos) << meta.out;
    EXPECT_EQ(meta.out.find("W: "), std::string::npos) << meta.out;
    EXPECT_NE(meta.out.find("Validation was successful"), std::string::npos) << meta.out;
  }

  // The programs name no path of the build: nothing they look for depends
  // on where the package was made.
  for (const char* prog : {"korvane-cli", "korvane", "korvane-mkgame"}) {
    std::string path = root + "usr/bin/" + prog;
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(prog);
    EXPECT_EQ(slurp(path).find(BUILD), std::string::npos);
    // Built as Debian builds: position-independent, relocations read-only
    // and bound at start, the stack protected, fortified calls.
    Result elf = sh("readelf -d -l -W " + q(path));
    if (KV_HARDENED) {
      EXPECT_NE(elf.out.find("BIND_NOW"), std::string::npos);
      EXPECT_NE(elf.out.find("PIE"), std::string::npos);
      EXPECT_NE(elf.out.find("GNU_RELRO"), std::string::npos);
      Result syms = sh("objdump -T " + q(path));
      EXPECT_NE(syms.out.find("__stack_chk_fail"), std::string::npos);
      if (KV_FORTIFIED) {
        // __snprintf_chk, __memcpy_chk, ...: the fortified forms.
        bool fortified = false;
        std::istringstream lines(syms.out);
        for (std::string l; std::getline(lines, l);)
          fortified |= l.find("_chk") != std::string::npos && l.find("__stack_chk_fail") == std::string::npos;
        EXPECT_TRUE(fortified) << "no fortified call";
      }
    }
  }

  // Every library the programs load comes from a package the package depends
  // on (Allegro and libdeflate, which compresses the PNG files, at least;
  // the window adds its own).
  std::set<std::string> depended;  // package names, alternatives included
  {
    std::string d = depends;
    for (char& c : d)
      if (c == ',' || c == '|' || c == '\n') c = ' ';
    std::istringstream in(d);
    for (std::string w; in >> w;)
      if (w[0] != '(' && w.back() != ')') depended.insert(w);
  }
  std::set<std::string> owners_seen;
  for (const char* prog : {"korvane-cli", "korvane"}) {
    std::string path = root + "usr/bin/" + prog;
    if (!fs::exists(path)) continue;
    Result libs = sh("objdump -p " + q(path) + " | awk '$1 == \"NEEDED\" { print $2 }'");
    ASSERT_EQ(libs.code, 0);
    std::istringstream in(libs.out);
    for (std::string lib; std::getline(in, lib);) {
      SCOPED_TRACE(lib);
      // "liballegro4.4:amd64: /usr/lib/x86_64-linux-gnu/liballeg.so.4.4", one
      // line per path; a line may name several packages.
      Result owner = sh("dpkg -S " + q("*/" + lib) + " | grep -v '^diversion' | sed 's/: .*//'");
      std::string names = owner.out;
      for (char& c : names)
        if (c == ',' || c == '\n') c = ' ';
      std::istringstream pkgs(names);
      bool covered = false;
      for (std::string pkg; pkgs >> pkg;) {
        pkg = pkg.substr(0, pkg.find(':'));
        owners_seen.insert(pkg);
        covered |= depended.count(pkg) != 0;
      }
      EXPECT_TRUE(covered) << "no package of " << lib << " in Depends: " << depends;
    }
  }
  EXPECT_TRUE(owners_seen.count("liballegro4.4") && depended.count("liballegro4.4")) << depends;
  EXPECT_TRUE(owners_seen.count("libdeflate0") && depended.count("libdeflate0")) << depends;

  // The packaged program reads the sample game as the built one does.
  const std::string cli = q(root + "usr/bin/korvane-cli");
  Result info = sh("cd " + q(cwd.path) + " && " + cli + " info " + q(SAMPLE));
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(info.out, built_cli("info " + q(SAMPLE), cwd.path).out);
  EXPECT_EQ(info.out.rfind("version: 8\n", 0), 0u) << info.out;
  Result objects = sh("cd " + q(cwd.path) + " && " + cli + " objects " + q(SAMPLE) + " 1 --json");
  EXPECT_EQ(objects.code, 0) << objects.err;
  EXPECT_EQ(objects.out, built_cli("objects " + q(SAMPLE) + " 1 --json", cwd.path).out);

  // The package makes the sample game the manual pages use.
  Result made = sh(q(root + "usr/bin/korvane-mkgame") + " sample " + q(cwd + "sample"));
  ASSERT_EQ(made.code, 0) << made.err;
  Result again = sh(cli + " list " + q(cwd + "sample"));
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, built_cli("list " + q(SAMPLE), cwd.path).out);
}

}  // namespace
