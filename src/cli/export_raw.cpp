// Raw export: the bytes of every catalogue entry of the chosen kinds, as the
// raw save of the resource list writes them, under their default names.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "platform/out_file.h"

static const char* kind_word(uint8_t kind) {
  switch (kind) {
    case KIND_ROOM: return "rooms";
    case KIND_COSTUME: return "costumes";
    case KIND_SCRIPT: return "scripts";
    case KIND_SOUND: return "sounds";
    case KIND_FONT: return "fonts";
    case KIND_DIGI: return "digis";
  }
  return nullptr;
}

void export_raw_entry(const ExportOptions& o, ExportStats& st, unsigned i) {
  const ResourceEntry& e = resource_list[i];
  // The raw save's default name (COSTUME.044) with the entry's whole
  // number, so that costume 300 does not overwrite costume 44.
  char raw[32], name[48];
  raw_name(e, raw, sizeof raw);
  char* dot = strchr(raw, '.');
  if (dot) *dot = 0;
  snprintf(name, sizeof name, "%s.%.3u", raw, entry_number(e));
  std::string path = o.outdir + name;
  progress("%s", name);
  if (is_game_file(path.c_str())) {
    report_failure(st, name, "would overwrite a file of the game");
    return;
  }
  const int r = save_raw((int)i, path.c_str());
  if (r == SAVE_WHOLE)
    st.written++;
  else if (r == SAVE_CUT)  // the game file ends inside the entry: its bytes are kept
    report_failure(st, name, "not written whole");
  else if (int err = out_last_error())
    report_write_failure(st, name, err);
  else
    report_failure(st, name, "not written");
}

void export_raw(const ExportOptions& o, ExportStats& st) {
  for (unsigned i = 0; i < resource_count; i++) {
    const char* word = kind_word(resource_list[i].kind);
    if (!word || !o.wants(word) || !begin_entry(PASS_RAW, (int)i)) continue;
    export_raw_entry(o, st, i);
  }
}
