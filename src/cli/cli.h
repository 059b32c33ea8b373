// korvane-cli internals: the export driver and the exporters of each kind.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct ExportOptions {
  std::string outdir;          // ends with '/'
  bool raw = false;            // --raw: the raw bytes of every entry
  std::set<std::string> only;  // --only KINDS; empty: every kind
  bool mask = false;           // --mask
  bool boxes = false;          // --boxes
  bool c64 = false;            // --c64
  std::string format = "png";  // --format png|pcx
  bool wants(const char* kind) const { return only.empty() || only.count(kind) != 0; }
};

struct ExportStats {
  int written = 0;
  int failed = 0;
};

// A progress line on stderr (only when stderr is a terminal).
void progress(const char* fmt, ...);
// One line on stderr for an entry that could not be written; counts it.
void report_failure(ExportStats& st, const char* name, const char* why);

// Exporters, each over the loaded game's catalogue.
void export_raw(const ExportOptions& o, ExportStats& st);
void export_pictures(const ExportOptions& o, ExportStats& st);  // rooms, objects
void export_media(const ExportOptions& o, ExportStats& st);   // costumes, fonts, text
void export_sounds(const ExportOptions& o, ExportStats& st);  // sounds, digis

struct ResourceEntry;
// The entry's whole number as its list line shows it (digital sounds counted
// from 0): the entry's number field keeps only the low 8 bits, so output
// names built from it would make entry 300 overwrite entry 44.
unsigned entry_number(const ResourceEntry& e);

// `korvane-cli objects PATH ROOM [--lang LANG]`, the lines as text or, with
// `json`, as one JSON array; returns the exit code.
int cmd_objects(int argc, char** argv, bool json);

// ---- JSON output (json_out.cpp) ---------------------------------------------
// Each prints one JSON document on stdout, valid UTF-8 whatever bytes the
// game holds (bytes that are no UTF-8 become U+FFFD), and returns the exit
// code: 0, or 1 when stdout could not be written.

// What `info` prints.
struct GameCounts {
  int version = 0;
  unsigned key = 0;
  int rooms = 0, costumes = 0, scripts = 0, sounds = 0, fonts = 0, digis = 0;
};
int print_info_json(const GameCounts& c);

// Every entry of the loaded game's catalogue, with the length the locator
// finds for it (null where it finds none).
int print_list_json();

// One line of `objects`: the object's number, its name in UTF-8, its place.
struct ObjectLine {
  unsigned id;
  std::string name;
  unsigned x, y, width, height;
};
int print_objects_json(const std::vector<ObjectLine>& objects);
