// Game files of every file version: the input replaces one file of a fixture
// game, then detection, the index, the catalogue, the locator, raw saving and
// every viewer run over it.
//
// Input: byte 0 picks the fixture game (see fixture()), byte 1 the file
// (its low 6 bits, counted over the sorted file names; bit 6 lays the rest
// over the start of the file as written, keeping its length, so that large
// disk files stay large; bit 7 adds a *.EXP file), the rest is the file's
// plain content (the harness scrambles it with the file's key).
#include <cstring>

#include "fuzz_actions.h"
#include "fuzz_support.h"
#include "viewers/dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  if (size < 2) return 0;
  const fz::FixtureDir& fd = fz::fixture_dir(data[0]);
  const size_t which = (data[1] & 0x3F) % fd.files.size();
  const std::string& name = fd.files[which].first;
  fz::Bytes content(data + 2, data + size);
  writer::xor_bytes(content, fz::file_key(fd.version, name));
  if ((data[1] & 0x40) && content.size() < fd.files[which].second.size())
    content.insert(content.end(), fd.files[which].second.begin() + (long)content.size(),
                   fd.files[which].second.end());
  fz::write_file(fd.dir + name, content.data(), content.size());
  std::string extra = (data[1] & 0x80) ? "TOWNS.EXP" : "";
  if (!extra.empty()) fz::write_file(fd.dir + extra, nullptr, 0);

  static const std::string out_dir = fz::subdir("out");
  // Start from a fresh state each run, as after program start.
  version = 0;
  resource_count = 0;
  load_table = nullptr;
  load_room = nullptr;
  lucas_crypt = old_crypt = 0;
  view.resource_current = -1;
  fz::set_options(false);
  if (load_game(fd.dir.c_str()) == 1) fz::exercise_game(out_dir);
  fz::check_closed("load_game");

  fz::check_unchanged(fd, which, content, extra);
  const fz::Bytes& orig = fd.files[which].second;
  fz::write_file(fd.dir + name, orig.data(), orig.size());
  if (!extra.empty()) unlink((fd.dir + extra).c_str());
  fz::empty_dir(out_dir);
  return 0;
}
