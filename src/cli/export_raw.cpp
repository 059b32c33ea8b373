// Raw export: the bytes of every catalogue entry of the chosen kinds, as the
// raw save of the resource list writes them, under their default names.
#include <sys/stat.h>

#include <cstdio>
#include <set>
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
  // Names written in this run: an entry's name carries only the low 8 bits of
  // its number, so costume 300 would overwrite costume 44.
  std::set<std::string> written;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    const char* word = kind_word(e.kind);
    if (!word || !o.wants(word)) continue;
    char name[32];
    raw_name(e, name, sizeof name);
    if (written.count(name)) {
      std::string why = std::string("not written: ") + e.label + " has the name of an earlier entry";
      report_failure(st, name, why.c_str());
      continue;
    }
    std::string path = o.outdir + name;
    progress("%s", name);
    if (save_raw((int)i, path.c_str())) {
      st.written++;
      written.insert(name);
      continue;
    }
    // A failed locate leaves the output empty: no empty file stays behind. A
    // game file that ends inside the entry leaves the bytes it holds.
    struct stat s;
    bool file = stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
    if (file && s.st_size > 0) {
      written.insert(name);
      report_failure(st, name, "not written whole");
    } else {
      if (file) remove(path.c_str());
      report_failure(st, name, "not written");
    }
  }
}
