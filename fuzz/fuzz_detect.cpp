// Game directories of any make-up: the input is a list of files, names and
// contents both from the fuzzer, which detection, the index loaders and the
// catalogue must make sense of (names matter there: the big-block games are
// found by a file ending in ".000" or ".SM0", fonts and disks by patterns).
// Every entry found is then saved raw and shown, as in fuzz_game.
//
// Input: up to 16 files, each a name length byte, the name (a '/' or NUL in
// it becomes '_'), a 16-bit little-endian content length and the content,
// stored as it stands.
#include "fuzz_actions.h"
#include "fuzz_support.h"
#include "viewers/dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static const std::string dir = fz::subdir("detect");
  static const std::string out_dir = fz::subdir("detectout");
  fz::empty_dir(dir);
  size_t p = 0;
  for (int n = 0; n < 16 && p < size; n++) {
    size_t len = data[p++];
    std::string name;
    for (size_t i = 0; i < len && p < size; i++, p++)
      name += (data[p] == '/' || data[p] == 0) ? '_' : (char)data[p];
    if (name.empty() || name == "." || name == "..") name += "_";
    if (p + 2 > size) break;
    size_t clen = data[p] | data[p + 1] << 8;
    p += 2;
    if (clen > size - p) clen = size - p;
    fz::write_file(dir + name, data + p, clen);
    p += clen;
  }
  std::vector<std::string> before = fz::list_dir(dir);
  fz::fresh_state();
  if (load_game(dir.c_str()) == 1) fz::exercise_game(out_dir);
  fz::check_closed("load_game");
  if (fz::list_dir(dir) != before) {
    fprintf(stderr, "the game directory changed\n");
    abort();
  }
  fz::empty_dir(out_dir);
  return 0;
}
