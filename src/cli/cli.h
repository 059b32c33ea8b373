// korvane-cli internals: the export driver and the exporters of each kind.
#pragma once
#include <set>
#include <string>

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


// `korvane-cli objects PATH ROOM [--lang LANG]`; returns the exit code.
int cmd_objects(int argc, char** argv);
