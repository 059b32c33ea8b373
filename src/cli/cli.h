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
  int skipped = 0;  // costume table entries that are no pictures
  int undecoded = 0;  // sounds that hold neither MIDI nor a sample
};

// ---- reporting (report.cpp) ------------------------------------------------
// The passes of an export, in the order they run.
enum ExportPass { PASS_PICTURES, PASS_MEDIA, PASS_SOUNDS, PASS_RAW, PASS_COUNT };

// An entry of a pass; reports are ordered by it.
struct EntryKey {
  int pass, index;
  bool operator<(const EntryKey& o) const {
    return pass != o.pass ? pass < o.pass : index < o.index;
  }
};

// A line for stderr, "korvane-cli: ...\n", and the entry it is about.
struct ReportLine {
  EntryKey key;
  int seq;  // its place among the lines of that entry
  std::string text;
  bool once = false;  // said once in an export, however many entries say it
};
// Where the lines go instead of stderr (nullptr: stderr, at once).
using ReportSink = void (*)(const ReportLine&);
void set_report_sink(ReportSink sink);
// Which entries this process exports (nullptr: all); see begin_entry.
using EntryFilter = bool (*)(int pass, int index);
void set_entry_filter(EntryFilter filter);
// No progress lines from this process.
void set_progress_quiet(bool quiet);
// The entries that failed because a game file is missing, and the first.
struct MissingTally {
  std::string path;
  EntryKey first;
  std::vector<int> entries;
};
// Hands out the tallies gathered so far (end_export_report then names none
// of them); add_missing_tally merges one in, for end_export_report to name.
std::vector<MissingTally> take_missing_tallies();
void add_missing_tally(const MissingTally& tally);

// A progress line on stderr (only when stderr is a terminal).
void progress(const char* fmt, ...);
// Starts the reports of an export: the core's alerts are held from here on,
// for the failure reports to name their entries with them.
void begin_export_report();
// The exporters call this before each catalogue entry of a pass; what is
// reported next is about that entry. Alerts that no failure took are
// reported here, on a line naming the previous entry. Returns false when the
// entry is not this process's to export.
bool begin_entry(int pass, int index);
// One line on stderr for an entry that could not be written, "NAME: WHY",
// the held alerts taking the place of WHY; counts it. An alert that a game
// file is missing prints no line: the file is named once at the end.
void report_failure(ExportStats& st, const char* name, const char* why);
// Reports the held alerts, if any, as a failure of NAME; false when none.
bool report_alerts(ExportStats& st, const char* name);
// The current entry failed because the game file PATH is missing; `count`
// counts the failure.
void report_missing_file(ExportStats& st, const char* path, bool count = true);
// "NAME: N table entries are no pictures, skipped": not a failure.
void report_skipped(ExportStats& st, const char* name, unsigned entries);
// "NAME: WHAT", a note about the entry that is no failure (objects without
// a picture of their own, a sound that holds nothing to decode).
void report_note(const char* name, const std::string& what);
// A line said once in the whole export (of all worker processes together),
// at the first entry that says it.
void report_once(const std::string& text);
// Ends the reports: a line for each missing game file with the number of
// entries it held; the alerts are shown again as before.
void end_export_report(ExportStats& st);

// Exporters, each over the loaded game's catalogue.
void export_raw(const ExportOptions& o, ExportStats& st);
void export_pictures(const ExportOptions& o, ExportStats& st);  // rooms, objects
void export_media(const ExportOptions& o, ExportStats& st);   // costumes, fonts, text
void export_sounds(const ExportOptions& o, ExportStats& st);  // sounds, digis


// load_game, then the detection's note (several games in the directory) on
// stderr.
int cli_load_game(const char* path);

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

// One line of `objects`: the object's number, its name in UTF-8, its place,
// whether it has a picture of its own.
struct ObjectLine {
  unsigned id;
  std::string name;
  unsigned x, y, width, height;
  bool picture;  // a picture of its own (object_has_picture)
};
int print_objects_json(const std::vector<ObjectLine>& objects);

// Runs the exporters of the options, in this process (jobs 1) or spread
// over `jobs` worker processes forked once the game is loaded, and reports
// as one run does: the failure lines in entry order, then the missing game
// files, then (on a terminal) the summary.
void run_export(const ExportOptions& o, ExportStats& st, int jobs);

