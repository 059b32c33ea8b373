// korvane-cli internals: the export driver and the exporters of each kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rooms/picture_png.h"
#include "viewers/costume.h"

struct ExportOptions {
  std::string outdir;          // ends with '/'
  bool raw = false;            // --raw: the raw bytes of every entry
  std::set<std::string> only;  // --only KINDS; empty: every kind
  bool mask = false;           // --mask
  bool boxes = false;          // --boxes
  bool c64 = false;            // --c64
  std::string format = "png";  // --format png|pcx|gif (gif: the animations; pictures stay PNG)
  bool sheet = false;          // --sheet: the animations' sprite sheet
  int fps = 10;                // --fps N: the animations' frame rate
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
  bool note = false;  // a note about the entry, no failure
};
// Where the lines go instead of stderr (nullptr: stderr, at once).
using ReportSink = void (*)(const ReportLine&);
void set_report_sink(ReportSink sink);
// Hands a line to the sink, or prints it on stderr when there is none.
void deliver_line(const ReportLine& line);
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
// Whether stderr is a terminal, asked of the system once.
bool stderr_is_terminal();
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
// One line for a file that could not be written, "NAME: cannot be written:
// REASON" (err: the errno value, 0 for none); counts it. When the output can
// take no more (a full file system, a quota or file-size limit reached) the
// export stops: that is said once, by the first process that meets it, and
// no entry is begun after it.
void report_write_failure(ExportStats& st, const char* name, int err);
bool export_stopped();
// Where the stop is kept: an int the worker processes share (nullptr: this
// process's own, set to `stopped`).
void set_stop_flag(int* flag, bool stopped = false);
// The current entry failed because the game file PATH is missing; `count`
// counts the failure.
void report_missing_file(ExportStats& st, const char* path, bool count = true);
// "NAME: N table entries are no pictures, skipped": not a failure.
void report_skipped(ExportStats& st, const char* name, unsigned entries);
// "NAME: WHAT", a note about the entry that is no failure (objects without
// a picture of their own, a sound that holds nothing to decode).
void report_note(const char* name, const std::string& what);
// A line said once in the whole export (of all worker processes together),
// at the first entry that says it; a note.
void report_once(const std::string& text);
// The notes this process has said about the entry begun last (the
// skipped table entries, report_note, report_once: lines that are no
// failures), as their lines say them without "korvane-cli: ". A line said
// once in the export is among the notes of every entry that says it.
const std::vector<std::string>& entry_notes();
// Ends the reports: a line for each missing game file with the number of
// entries it held; the alerts are shown again as before.
void end_export_report(ExportStats& st);

// ---- writing a file of the export (export_media.cpp) -------------------------
// False, after the failure line "NAME: would overwrite a file of the game",
// when writing `path` would land on a file of the game (OUTDIR may hold
// links to them).
bool may_write(ExportStats& st, const std::string& name, const std::string& path);
// Writes the file `path` (NAME in the lines said about it) by `write`,
// which makes it whole or not at all and says why it could not through
// out_last_error(): counted as written, or as a failure said by
// report_write_failure; refused by may_write, nothing written. True when
// written.
bool write_export_file(ExportStats& st, const std::string& name, const std::string& path,
                       const std::function<bool(const char* path)>& write);
// The same for a file of `size` bytes from `data`.
bool write_export_bytes(ExportStats& st, const std::string& name, const std::string& path, const void* data,
                        size_t size);

// Exporters, each over the loaded game's catalogue.
void export_raw(const ExportOptions& o, ExportStats& st);
void export_pictures(const ExportOptions& o, ExportStats& st);  // rooms, objects
void export_media(const ExportOptions& o, ExportStats& st);   // costumes, fonts, text
void export_sounds(const ExportOptions& o, ExportStats& st);  // sounds, digis

// What each exporter writes for one catalogue entry, into o.outdir (the
// caller has called begin_entry for it).

// The raw bytes of entry `index` (ROOM.001, COSTUME.003, ...).
void export_raw_entry(const ExportOptions& o, ExportStats& st, unsigned index);

// The bitmaps export_room draws into, made once for many rooms; freeing
// them gives the window's bitmaps their whole area back.
struct RoomBitmaps {
  PictureTarget room{}, object{};
  int guess = 255;  // a palette index the previous picture did not use
};
void make_room_bitmaps(RoomBitmaps& b);
void free_room_bitmaps(RoomBitmaps& b);
// Loads room entry `index` and writes its picture ("rooms") and its objects'
// pictures ("objects"; with o.raw their code blocks too), with the room
// options of o. False, reported, when the room cannot be loaded.
bool export_room(const ExportOptions& o, ExportStats& st, unsigned index, RoomBitmaps& b);

// A picture the costume export wrote: its table entry, where it lies in
// the costume, its size and the file's name.
struct CostumeFrame {
  unsigned entry;
  uint32_t offset;
  int width, height;
  std::string file;
};
// A costume opened for its export: its layout, its bytes (read from fin,
// which stays open while they are walked) and the pictures the viewer shows.
struct ExportCostume {
  CostumeLayout cl;
  CostumeBytes bytes;
  CostumeSelection sel;
};
// Opens costume entry `index` as the viewer opens it, for the export of its
// pictures and animations named `name` (COSTUME003). False, fin closed, when
// it cannot be read (said as NAME's failure) or is no costume (the layout's
// note); a costume cut short by the end of its file is said as a failure
// and opened all the same.
bool open_export_costume(ExportStats& st, int index, const char* name, ExportCostume* c);
// What the animation export wrote for a costume: the JSON file, the sheet
// ("" when none), per record (in the JSON's order) its animated file ("" when
// none), and the JSON text.
struct AnimExport {
  std::string json, sheet;
  std::vector<std::string> files;
  std::string text;
};
// Costume entry `index`, opened once for all it writes: with `pictures`
// every picture (COSTUMEnnn_jjj; those written are added to `frames` when
// it is given), with `animations` its animations (COSTUMEnnn.json, an
// animated file per record, COSTUMEnnn_A02_W.png or .gif with o.format
// "gif", with o.sheet the sprite sheet COSTUMEnnn_sheet.png; what was
// written into `anims` when it is given). File versions 1 and 2 have no
// animations known: that is said once in the export. `more`, when given,
// is called with the costume still open after them (and not when it cannot
// be opened).
void export_costume(const ExportOptions& o, ExportStats& st, int index, bool pictures, bool animations,
                    std::vector<CostumeFrame>* frames = nullptr, AnimExport* anims = nullptr,
                    const std::function<void(ExportCostume&)>& more = nullptr);
// The animations of the opened costume of entry `index`
// (export_animations.cpp), as export_costume writes them.
void costume_animations(const ExportOptions& o, ExportStats& st, int index, ExportCostume& opened,
                        AnimExport* result);
// The glyph sheet of font entry `index` (FONTnnn.png).
void export_font(const ExportOptions& o, ExportStats& st, int index);
// What the text view shows of entry `index` (SCRIPT.nnn.txt, ...).
void export_text(const ExportOptions& o, ExportStats& st, int index);
// A sound with a player or a digital sound: its MIDI pieces and its sample.
void export_sound(const ExportOptions& o, ExportStats& st, int index);
// The listing of global script entry `index` (SCRIPT.012.txt; in a game whose
// bytecode generation is not known, the text view's text as before).
void export_script(const ExportOptions& o, ExportStats& st, int index);
// The name of the script's listing file without ".txt", as the export of
// scripts writes it: "SCRIPT.012", "ROOM005_ENTRY", "ROOM005_EXIT",
// "ROOM005_LOCAL200", "ROOM005_OBJECT017_VERB003" ("_2" after a second
// script of one name).
struct ScriptRef;
std::string script_file_stem(const ScriptRef& s);
// The listings of the scripts of room entry `index` (ROOM005_ENTRY.txt,
// ROOM005_EXIT.txt, ROOM005_LOCAL200.txt, ROOM005_OBJECT017_VERB003.txt),
// the room read once. Each script that does not decode to its end is noted
// on stderr. `found`, when given, gets the room's parts.
struct RoomParts;
void export_room_scripts(const ExportOptions& o, ExportStats& st, int index, RoomParts* found = nullptr);
// Finds the game's global scripts for the export of their listings, once
// per game: called before an export forks its workers, so that each has
// them without looking for every one again.
void find_global_scripts();

// The game language a --lang LANG names (LANG null: common) into
// *language, korvane.dat loaded where there is one. 0 when done; else the
// exit code, after saying why: 2 for a name of no language, 1 when the
// datafile is missing and the language needs its table: every language but
// Hebrew (which maps by rule), Common only with `common_needs_table` (the
// texts of scripts keep a byte without a character as its placeholder).
int language_option(const char* lang, int* language, bool common_needs_table);
// The line that names the languages, for the usage and the message above.
#define KV_LANG_LINE "LANG is one of common, french, german, spanish, italian, japanese, hebrew.\n"

// `korvane-cli scripts PATH [--json]`, `script PATH ID` and `text PATH
// [--format tsv|json|po] [--lang LANG]` (format and lang may be null).
int cmd_scripts(const char* path, bool json);
int cmd_script(const char* path, const char* id);
int cmd_text(const char* path, const char* format, const char* lang);



// `korvane-cli objects PATH ROOM [--lang LANG]`, the lines as text or, with
// `json`, as one JSON array; `lang` may be null (common). Returns the exit
// code.
int cmd_objects(const char* path, const char* room, const char* lang, bool json);

// Detects and loads the game of PATH (main.cpp). Says why on stderr when it
// cannot: a PATH that is not there or a directory that cannot be read (the
// system's reason), a game file that cannot be read, a directory that holds
// no known game (named with "Unknown file version!").
bool open_game(const char* path);

// The system's reason why the file `path` (found whatever its case) cannot
// be read, or "" when it is not there at all or can be read.
std::string unreadable_reason(const char* path);

// ---- stdout (main.cpp) -------------------------------------------------------
// What the commands print goes through these, which keep the reason of the
// first write that fails; main ends with "write error: REASON" and exit
// status 1 then.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say_bytes(const void* data, size_t size);

// The directory that `dir` names once it exists (main.cpp): what the
// check that OUTDIR is not the game directory compares.
std::string lands_at(const std::string& dir);

// Makes OUTDIR of `command` ready for the loaded game's files (main.cpp):
// ends it with '/', refuses the game directory itself (by whatever path it
// is reached) and creates it when missing. False after saying why.
bool prepare_outdir(std::string& outdir, const char* command);

// ---- JSON output (json_out.cpp) ---------------------------------------------
// Each prints one JSON document on stdout, valid UTF-8 whatever bytes the
// game holds (bytes that are no UTF-8 become U+FFFD), and returns the exit
// code, 0 (a stdout that cannot be written is told by main).

// What `info` prints.
struct GameCounts {
  int version = 0;
  int generation = 0;  // bytecode generation, 0 where none is known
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

// The same for any passes: `passes` walks the pieces of work, calling
// begin_entry before each and doing it only when that returns true.
using PassesFn = void (*)(ExportStats& st);
void run_pieces(PassesFn passes, ExportStats& st, int jobs);

