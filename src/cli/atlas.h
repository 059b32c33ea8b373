// korvane-cli atlas: a site of static pages showing every entry of a game,
// written from the exporters' own files. The pages, their pieces of HTML
// and the steps that write each entry.
//
// Layout of OUTDIR: index.html, the list pages (costumes.html, fonts.html,
// scripts.html, sounds.html, text.html), one page per room, costume, font
// and text entry (room001.html, costume003.html, font000.html,
// script012.html) and per script of a room (room005_entry.html,
// room005_local200.html, room005_object017_verb003.html), the style sheet
// and script atlas.css and atlas.js, and under files/ one folder per entry
// (files/room001/) with what the export writes for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "scripts/script.h"

struct ResourceEntry;

// `korvane-cli atlas PATH OUTDIR [-j N]` with `jobs` worker processes;
// returns the exit code.
int cmd_atlas(const char* path, std::string outdir, int jobs);

// What the index shows of a room, read before the pages are written.
struct AtlasRoom {
  unsigned index = 0;   // catalogue index
  unsigned number = 0;  // room number
  std::string name;     // the room's name as the game stores it
  bool loaded = false;
  unsigned width = 0, height = 0, objects = 0, boxes = 0;
  std::string file;     // the game file that holds it
};

// A script of the game as the atlas shows it: where it is, its page, and
// the listing file the export of scripts writes for it.
struct AtlasScript {
  ScriptRef ref;
  std::string page;    // "script012.html", "room005_entry.html"
  std::string stem;    // "SCRIPT.012", "ROOM005_ENTRY": the listing without ".txt"
  std::string folder;  // the folder of its entry: "files/script012/", "files/room005/"
};

// What a script page says of its script, for the lists that link it.
struct ScriptSummary {
  const AtlasScript* script = nullptr;
  bool read = false;      // its bytes were found
  bool listed = false;    // decoded as a program (else shown as bytes)
  size_t instructions = 0, texts = 0;
  uint32_t undecoded = 0;  // bytes not decoded (all of them when not listed)
  std::string note;       // why it is not decoded to its end, or not found
};

// ---- names and HTML (atlas_html.cpp) ----------------------------------------

// Text for HTML: bytes that are no UTF-8 become U+FFFD, and & < > " ' are
// written as references, so that the text is safe in content and in quoted
// attributes alike.
std::string html(const std::string& bytes);
// A number printed with at least three digits, as the list labels show it.
std::string three(unsigned n);

// The id of an object's anchor on its room's page, by its number and which
// of the room's objects of that number it is (1 for the first): "object17",
// and for a second object 17 "object17_2". The Text page and the verb
// pages link an object by it.
std::string atlas_object_anchor(int object, int repeat);

// The word of an entry's kind ("room", "costume", "script", "sound",
// "font", "digi"), and the entry's own name built from it and its whole
// number ("room001"): the name of its page and of its folder of files.
const char* atlas_kind(const ResourceEntry& e);
std::string atlas_name(const ResourceEntry& e);
// The entry's folder below OUTDIR ("files/room001/").
std::string atlas_folder(const ResourceEntry& e);
// The name the raw export gives the entry's bytes ("COSTUME.003").
std::string atlas_raw_file(const ResourceEntry& e);
// The page that shows the entry, relative to OUTDIR ("room001.html";
// sounds and digital sounds with a player: "sounds.html#sound001").
std::string atlas_page(const ResourceEntry& e);
// True when entry `e` is shown as text (scripts, and sounds without a
// player).
bool atlas_is_text(const ResourceEntry& e);

// The start of a page: its title, the links of its navigation bar (pairs
// of address and text, already HTML) and its heading; the end of a page.
std::string page_start(const std::string& title,
                       const std::vector<std::pair<std::string, std::string>>& nav);
std::string page_end();

// A link to a file for download, with its size, or the note that it is
// not there. `dir` is OUTDIR, `rel` the file below it.
std::string download_link(const std::string& dir, const std::string& rel);
// True when OUTDIR/rel is a file.
bool atlas_has(const std::string& dir, const std::string& rel);
// The most bytes a page shows as text and as hex; the downloads hold all.
enum { ATLAS_SHOWN_BYTES = 65536 };
// Bytes of OUTDIR/rel (at most `limit`), and its whole size.
std::vector<uint8_t> read_some(const std::string& path, size_t limit, long* size);
// Lines of a hex dump: offset, 16 bytes, their characters.
std::string hex_dump(const std::vector<uint8_t>& bytes);

// Writes OUTDIR/name, reporting a failure (exit status 1) when it cannot,
// or when it would land on a file of the game.
bool atlas_write(ExportStats& st, const std::string& dir, const std::string& name,
                 const std::string& content);

// The notes an entry's page shows (what entry_notes() gives once its files
// are written): a list, or "" for none.
std::string notes_list(const std::vector<std::string>& notes);

// The style sheet and the script of every page.
extern const char ATLAS_CSS[];
extern const char ATLAS_JS[];

// ---- pages of the entries (atlas_pages.cpp) ----------------------------------

// Lets the core's alerts go unseen while the atlas reads what the export
// has already read (and reported) once.
struct UiOps;
struct QuietUi {
  const UiOps* saved;
  QuietUi();
  ~QuietUi();
};

// Empties and makes the entry's folder, and gives the export options that
// write into it; false, reported, when the folder cannot be made.
bool start_entry(ExportStats& st, const std::string& dir, const ResourceEntry& e, ExportOptions* o);

// Writes everything of room entry `index`: its files (picture, mask,
// objects, raw bytes) through the exporters, then its page. `rooms` is
// every room of the catalogue, in order, for the links to the previous and
// next room.
// Its scripts (`scripts`: every script of the game) get their pages too, and
// the room page lists them.
void atlas_room(ExportStats& st, const std::string& dir, unsigned index,
                const std::vector<AtlasRoom>& rooms, RoomBitmaps& bitmaps,
                const std::vector<AtlasScript>& scripts);
// Costume: its pictures, a sheet of them with its JSON index, its animations
// as `export --only animations --sheet` writes them, raw bytes, page.
void atlas_costume(ExportStats& st, const std::string& dir, unsigned index);
// Font: its glyph sheet, raw bytes, page with each glyph's code.
void atlas_font(ExportStats& st, const std::string& dir, unsigned index);
// Script, or any entry shown as text: text, raw bytes, page with text and hex.
void atlas_text(ExportStats& st, const std::string& dir, unsigned index);
// Sound with a player, or digital sound: WAV and MIDI files, raw bytes.
void atlas_sound(ExportStats& st, const std::string& dir, unsigned index);

// ---- scripts and texts (atlas_scripts.cpp) -----------------------------------

// Every script of the loaded game in the order of its files, the locator's
// alerts unseen (the pieces that read them say what is missing).
std::vector<AtlasScript> atlas_find_scripts();
// The name of a page of a room's script without ".html" ("room005_entry"),
// as atlas_find_scripts names them: true for names of that form.
bool atlas_script_page_name(const std::string& name);
// The id of an offset's element on a script page: 'o' the instruction (or
// line of bytes) there, 'L' its label line ("o001A", "L001A").
std::string script_anchor(char kind, uint32_t offset);
// A placeholder form as HTML: its words as text, each placeholder in a span
// of class "ph".
std::string placeholders_html(const std::string& form);
// The page of the script `a` (its listing file already written into its
// folder): its listing, what it is and where, its own notes. `hex`: a dump
// of the entry's raw bytes too (a global script's own entry). `room`: the
// parts of the room it was found in, whose bytes it is read from.
ScriptSummary atlas_script_page(ExportStats& st, const std::string& dir, const AtlasScript& a,
                                const std::vector<AtlasRoom>& rooms, const std::vector<AtlasScript>& all,
                                const std::vector<std::string>& notes, bool hex, const RoomParts* room = nullptr);
// Room entry `index`'s scripts: their listing files (as the export of
// scripts writes them, into the room's folder) and their pages; what each
// page says, in the order of `scripts`.
std::vector<ScriptSummary> atlas_room_scripts(ExportStats& st, const std::string& dir, unsigned index,
                                              const std::vector<AtlasRoom>& rooms,
                                              const std::vector<AtlasScript>& scripts);
// Global script entry `index` of a game whose scripts decode: its listing
// file, raw bytes and page.
void atlas_global_script(ExportStats& st, const std::string& dir, unsigned index,
                         const std::vector<AtlasRoom>& rooms, const std::vector<AtlasScript>& scripts);
// scripts.html, every script in a table; text.html, every text of the game.
// write_text_page returns the number of texts.
void write_scripts_page(ExportStats& st, const std::string& dir, const std::vector<AtlasRoom>& rooms,
                        const std::vector<AtlasScript>& scripts,
                        const std::vector<std::pair<std::string, std::string>>& nav);
size_t write_text_page(ExportStats& st, const std::string& dir, const std::vector<AtlasRoom>& rooms,
                       const std::vector<AtlasScript>& scripts,
                       const std::vector<std::pair<std::string, std::string>>& nav);
// What a script is within its room: "entry", "exit", "local 200", "verb 3",
// "default verb (255)" ("#2" after a second script of one name); a global
// script's "Script #012".
std::string script_short_title(const ScriptRef& s);
// The page of room number `room` ("room005.html"), or "" when the catalogue
// holds no such room.
std::string room_page_of(const std::vector<AtlasRoom>& rooms, int room);

// Removes what an earlier atlas left in the entry's folder (and its mask/
// folder), so that the pages link only what this run wrote; then makes the
// folder. Nothing but plain files is removed, never a file of the game.
bool atlas_fresh_folder(const std::string& dir, const ResourceEntry& e);
// Removes the pages and folders an earlier atlas left for entries the
// catalogue does not hold, and the pages of rooms' scripts it no longer
// finds (`scripts`), in the same way.
void atlas_remove_stale(const std::string& dir, const std::vector<AtlasScript>& scripts);
