// The exporters of korvane-cli over a damaged game: the input replaces one
// file of a fixture game (see GameInput; byte 1's choice of file also picks
// the export switches from the input's last byte: --raw, --mask, --boxes,
// --c64, --format pcx, --palette-room 1 from bits 0 to 5, --sheet from bit 6
// and --format gif (for the animations) from bit 7), then the raw, picture,
// media (costume pictures and animations among them) and sound exporters
// write every entry into a scratch directory.
#include "cli/cli.h"
#include "fuzz_actions.h"
#include "fuzz_support.h"
#include "viewers/dat.h"

// The command-line front end's reporting, silent here: the core's alerts go
// to the harness's silent seam.
void progress(const char*, ...) {}
bool begin_entry(int, int) { return true; }
void report_failure(ExportStats& st, const char*, const char*) { st.failed++; }
bool report_alerts(ExportStats&, const char*) { return false; }
void report_missing_file(ExportStats& st, const char*, bool count) { st.failed += count; }
void report_skipped(ExportStats& st, const char*, unsigned entries) { st.skipped += (int)entries; }
void report_write_failure(ExportStats& st, const char*, int) { st.failed++; }
bool export_stopped() { return false; }
bool open_game(const char* path) { return load_game(path) == 1; }
void say(const char*, ...) {}
void say_bytes(const void*, size_t) {}
void report_note(const char*, const std::string&) {}
void report_once(const std::string&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  if (size < 3) return 0;
  const uint8_t sw = data[size - 1];
  fz::GameInput in;
  if (!in.apply(data, size - 1)) return 0;
  static const std::string out_dir = fz::subdir("export");
  fz::fresh_state();
  if (load_game(in.fd->dir.c_str()) == 1) {
    ExportOptions o;
    o.outdir = out_dir;
    o.raw = (sw & 1) != 0;
    o.mask = (sw & 2) != 0;
    o.boxes = (sw & 4) != 0;
    o.c64 = (sw & 8) != 0;
    o.format = (sw & 128) ? "gif" : (sw & 16) ? "pcx" : "png";
    o.sheet = (sw & 64) != 0;
    // --palette-room 1 for the costumes of an all-black room.
    costume_palette.room = (sw & 32) ? 1 : -1;
    ExportStats st;
    export_raw(o, st);
    fz::check_closed("export_raw");
    export_pictures(o, st);
    fz::check_closed("export_pictures");
    export_media(o, st);
    fz::check_closed("export_media");
    export_sounds(o, st);
    fz::check_closed("export_sounds");
    costume_palette.room = -1;
  }
  fz::check_closed("load_game");
  in.restore();
  fz::empty_dir(out_dir);
  return 0;
}
