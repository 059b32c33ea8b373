// Raw export: the bytes of every catalogue entry of the chosen kinds, as the
// raw save of the resource list writes them, under their default names.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "gamedata/game.h"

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

void export_raw(const ExportOptions& o, ExportStats& st) {
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    const char* word = kind_word(e.kind);
    if (!word || !o.wants(word)) continue;
    char name[32];
    raw_name(e, name, sizeof name);
    std::string path = o.outdir + name;
    progress("%s", name);
    if (save_raw((int)i, path.c_str())) {
      st.written++;
      continue;
    }
    // A failed locate leaves the output empty: no empty file stays behind.
    struct stat s;
    if (stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && s.st_size == 0) remove(path.c_str());
    report_failure(st, name, "not written");
  }
}
