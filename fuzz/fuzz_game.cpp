// Game files of every file version: the input replaces one file of a fixture
// game (see GameInput), then detection, the index, the catalogue, the
// locator, raw saving and every viewer run over it, as the window's resource
// list does with each entry.
#include "fuzz_actions.h"
#include "fuzz_support.h"
#include "viewers/dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  fz::GameInput in;
  if (!in.apply(data, size)) return 0;
  static const std::string out_dir = fz::subdir("out");
  fz::fresh_state();
  if (load_game(in.fd->dir.c_str()) == 1) fz::exercise_game(out_dir);
  fz::check_closed("load_game");
  in.restore();
  fz::empty_dir(out_dir);
  return 0;
}
