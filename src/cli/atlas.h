// korvane-cli atlas: a site of static pages showing every entry of a game,
// written from the exporters' own files. The pages, their pieces of HTML
// and the steps that write each entry.
//
// Layout of OUTDIR: index.html, the list pages (costumes.html, fonts.html,
// scripts.html, sounds.html), one page per room, costume, font and text
// entry (room001.html, costume003.html, font000.html, script012.html), the
// style sheet and script atlas.css and atlas.js, and under files/ one
// folder per entry (files/room001/) with what the export writes for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"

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

// ---- names and HTML (atlas_html.cpp) ----------------------------------------

// Text for HTML: bytes that are no UTF-8 become U+FFFD, and & < > " ' are
// written as references, so that the text is safe in content and in quoted
// attributes alike.
std::string html(const std::string& bytes);
// A number printed with at least three digits, as the list labels show it.
std::string three(unsigned n);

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

// Writes everything of room entry `index`: its files (picture, mask,
// objects, raw bytes) through the exporters, then its page. `rooms` is
// every room of the catalogue, in order, for the links to the previous and
// next room.
void atlas_room(ExportStats& st, const std::string& dir, unsigned index,
                const std::vector<AtlasRoom>& rooms, RoomBitmaps& bitmaps);
// Costume: its pictures, a sprite sheet with its JSON index, raw bytes, page.
void atlas_costume(ExportStats& st, const std::string& dir, unsigned index);
// Font: its glyph sheet, raw bytes, page with each glyph's code.
void atlas_font(ExportStats& st, const std::string& dir, unsigned index);
// Script, or any entry shown as text: text, raw bytes, page with text and hex.
void atlas_text(ExportStats& st, const std::string& dir, unsigned index);
// Sound with a player, or digital sound: WAV and MIDI files, raw bytes.
void atlas_sound(ExportStats& st, const std::string& dir, unsigned index);

// Removes what an earlier atlas left in the entry's folder (and its mask/
// folder), so that the pages link only what this run wrote; then makes the
// folder. Nothing but plain files is removed, never a file of the game.
bool atlas_fresh_folder(const std::string& dir, const ResourceEntry& e);
// Removes the pages and folders an earlier atlas left for entries the
// catalogue does not hold, in the same way.
void atlas_remove_stale(const std::string& dir);
