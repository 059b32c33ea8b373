// The atlas's pieces of HTML: safe text, page frames, links to files, hex
// dumps, and the one style sheet and script every page uses.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "cli/atlas.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "platform/fs.h"
#include "platform/out_file.h"

namespace {

// The length of the UTF-8 sequence at s[i] (n bytes left), or 0 when the
// bytes there are no UTF-8: overlong forms, surrogates and values beyond
// U+10FFFF count as none.
size_t utf8_length(const unsigned char* s, size_t n) {
  // The first byte alone fixes the length of the sequence and the smallest value such a length may
  // carry; the bytes after it are then checked and folded in.
  const unsigned c = s[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned min;
  // `min` is what rejects overlong forms: the bytes C0 80 have a valid shape but decode to 0,
  // below the 0x80 that a two-byte form must reach.
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    // Continuation bytes (80 to BF) and F8 to FF cannot begin a sequence.
    return 0;
  }
  // This has to come before the loop below, which reads up to s[len - 1]; a sequence cut off at
  // the end of the text counts as no UTF-8.
  if (n < len) return 0;
  // The shifted mask keeps the value bits of the first byte: 0x1F, 0x0F or 0x07 for a length of 2,
  // 3 or 4. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  unsigned v = c & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    // Each further byte must have the form 10xxxxxx; its low six bits are appended to the value.
    if ((s[k] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[k] & 0x3F);
  }
  // The shape was right, so now the value is judged: ED A0 80 decodes to 0xD800, a surrogate, and
  // is refused although it passes the loop.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return len;
}

// The UTF-8 bytes of U+FFFD, which html() puts in place of a byte it cannot show.
const char REPLACEMENT[] = "\xEF\xBF\xBD";

}  // namespace

// One pass from left to right, where each turn uses up at least one byte. The result must not be
// passed through again: "&lt;" would come out as "&amp;lt;".
std::string html(const std::string& bytes) {
  std::string out;
  // Only a first guess at the size; references and replacements are longer than the byte they
  // stand for, and the string grows when needed.
  out.reserve(bytes.size() + 16);
  // Read as unsigned, so that bytes from 0x80 up compare as 128 to 255; a plain char may be signed
  // and would make them negative in the range tests below.
  const unsigned char* s = (const unsigned char*)bytes.data();
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    // The `continue` in each case belongs to the for loop, not to the switch, and the loop has no
    // step of its own, so each branch must move `i` itself.
    switch (c) {
      case '&': out += "&amp;"; i++; continue;
      case '<': out += "&lt;"; i++; continue;
      case '>': out += "&gt;"; i++; continue;
      case '"': out += "&quot;"; i++; continue;
      case '\'': out += "&#39;"; i++; continue;
      default: break;
    }
    // Control characters other than tab and line ends have no place in a
    // page's text.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      out += REPLACEMENT;
      i++;
      continue;
    }
    // The length left is passed along, so that a sequence broken off at the end of the string is
    // not read past it.
    size_t len = utf8_length(s + i, n - i);
    if (len == 0) {
      // Only one byte is skipped, not the length the first byte announced. In C3 3C the C3 becomes
      // U+FFFD and the 3C is then looked at afresh and written as "&lt;"; skipping both would lose
      // a character.
      out += REPLACEMENT;
      i++;
      continue;
    }
    // A valid sequence is copied unchanged, as the pages declare UTF-8 in page_start().
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}

// The precision in "%.3u" pads with zeros but never cuts: 7 gives "007" and 1234 gives "1234".
// File names and entry_name() rely on this form.
std::string three(unsigned n) {
  char b[16];
  snprintf(b, sizeof b, "%.3u", n);
  return b;
}

std::string atlas_object_anchor(int object, int repeat) {
  std::string id = "object" + std::to_string(object);
  // The first object of a number gets no suffix, so a link made from the number alone reaches it;
  // a `repeat` of 0 gives the same id as 1.
  if (repeat > 1) id += "_" + std::to_string(repeat);
  return id;
}

// These words become names of pages and folders, and entry_name() holds the same list. A kind
// added here must be added there too, or atlas_remove_stale() will not recognise what was written
// for it.
const char* atlas_kind(const ResourceEntry& e) {
  switch (e.kind) {
    case KIND_ROOM: return "room";
    case KIND_COSTUME: return "costume";
    case KIND_SCRIPT: return "script";
    case KIND_SOUND: return "sound";
    case KIND_FONT: return "font";
    case KIND_DIGI: return "digi";
  }
  // Reached for a kind that none of the cases names, so that such an entry still gets a usable
  // page and folder name.
  return "entry";
}

std::string atlas_name(const ResourceEntry& e) { return atlas_kind(e) + three(entry_number(e)); }

// The closing '/' is part of the result: callers append file names to it directly, and
// plain_files() needs it as well.
std::string atlas_folder(const ResourceEntry& e) { return "files/" + atlas_name(e) + "/"; }

std::string atlas_raw_file(const ResourceEntry& e) {
  char raw[32];
  raw_name(e, raw, sizeof raw);
  std::string s = raw;
  // The part before the first dot is kept and the ending is replaced by the entry's whole number,
  // at least three digits long. Without a dot, find() gives npos and substr() keeps the whole
  // name.
  return s.substr(0, s.find('.')) + "." + three(entry_number(e));
}

bool atlas_is_text(const ResourceEntry& e) {
  // The answer for a sound depends on the game loaded, through the globals `towns` and `version`:
  // it is text only when `towns` is not set and the version is 7 or lower.
  if (e.kind == KIND_SOUND) return !towns && version <= 7;
  // Written as a list of exclusions, so a kind unknown to atlas_kind() is shown as text rather
  // than left without a form.
  return e.kind != KIND_ROOM && e.kind != KIND_COSTUME && e.kind != KIND_FONT && e.kind != KIND_DIGI;
}

std::string atlas_page(const ResourceEntry& e) {
  // Entries with a player share one page, and the part after '#' is their atlas_name(), which must
  // therefore be the id of their element there. A sound shown as text falls through to a page of
  // its own.
  if (e.kind == KIND_DIGI || (e.kind == KIND_SOUND && !atlas_is_text(e)))
    return "sounds.html#" + atlas_name(e);
  return atlas_name(e) + ".html";
}

std::string page_start(const std::string& title,
                       const std::vector<std::pair<std::string, std::string>>& nav) {
  // `title` goes in as it is, both into the title element and into the heading, so the caller must
  // have escaped it, and it should hold no tags. The style sheet and script are linked by bare
  // name, so a page has to lie directly in OUTDIR.
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing from elsewhere: every file of a page lies beside it, and
      // no script but the atlas's own runs.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; "
      "style-src 'self' 'unsafe-inline'; img-src 'self'; media-src 'self'; script-src 'self'; "
      "object-src 'none'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + title + "</title>\n"
      "<link rel=\"stylesheet\" href=\"atlas.css\">\n"
      "<script src=\"atlas.js\" defer></script>\n"
      "</head>\n<body>\n<nav class=\"top\"><a href=\"index.html\">Atlas</a>";
  for (const auto& n : nav) s += " <a href=\"" + n.first + "\">" + n.second + "</a>";
  // The main element stays open for the content of the page; page_end() closes it, along with body
  // and html, so the two calls belong together.
  s += "</nav>\n<main>\n<h1>" + title + "</h1>\n";
  return s;
}

std::string page_end() { return "</main>\n</body>\n</html>\n"; }

bool atlas_has(const std::string& dir, const std::string& rel) {
  struct stat s;
  // A folder of that name does not count as a file. `dir` and `rel` are simply joined, so `dir`
  // must end with '/'.
  return stat((dir + rel).c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

std::string download_link(const std::string& dir, const std::string& rel) {
  // When `rel` has no '/', rfind() gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  // "files/room001/a.png" gives "a.png".
  const std::string base = rel.substr(rel.rfind('/') + 1);
  struct stat s;
  // The same test as atlas_has(), made here because the link also needs the size from the stat
  // result.
  if (stat((dir + rel).c_str(), &s) != 0 || !S_ISREG(s.st_mode))
    return "<span class=\"missing\">" + html(base) + ": not written</span>";
  // The address is relative to OUTDIR, like the page that holds the link. The size is widened
  // before printing because the width of st_size differs between platforms.
  return "<a href=\"" + html(rel) + "\" download>" + html(base) + "</a> <span class=\"size\">(" +
         std::to_string((long long)s.st_size) + " bytes)</span>";
}

std::vector<uint8_t> read_some(const std::string& path, size_t limit, long* size) {
  std::vector<uint8_t> b;
  *size = 0;
  FILE* f = fopen(path.c_str(), "rb");
  // A file that cannot be opened gives no bytes and a size of 0, the same result as an empty file.
  if (!f) return b;
  *size = kv_file_length(f);
  // Room for `limit` bytes is made first and then cut to the number fread() delivered. With a
  // limit of 65536, a file of 70000 bytes gives 65536 bytes, and `size` lets the caller tell that
  // more exists.
  b.resize(limit);
  b.resize(fread(b.data(), 1, limit, f));
  fclose(f);
  return b;
}

std::string hex_dump(const std::vector<uint8_t>& bytes) {
  std::string out;
  // A full line takes 79 characters for 16 bytes (9 for the offset, 49 for the hex, 21 for the
  // text with its bars and line end), so just under 5 a byte; escaped characters may add more.
  out.reserve(bytes.size() * 5);
  // Holds only the offset and the hex columns, 58 characters with an eight-digit offset; the text
  // column is appended straight to `out`.
  char line[96];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    // `n` is the place in `line` where the next piece goes, and each snprintf() below adds what it
    // wrote.
    int n = snprintf(line, sizeof line, "%08zx ", at);
    for (size_t k = 0; k < 16; k++) {
      // The extra space that parts the two groups of eight lands on the terminating zero; the
      // snprintf() that follows at once writes a new one.
      if (k == 8) line[n++] = ' ';
      // On a short last line the missing bytes are filled with three spaces each, the width of "
      // %02x", so that the text column starts in the same place as on full lines.
      if (at + k < bytes.size())
        n += snprintf(line + n, sizeof line - n, " %02x", bytes[at + k]);
      else
        n += snprintf(line + n, sizeof line - n, "   ");
    }
    out.append(line, (size_t)n);
    out += "  |";
    // The text column is not padded: for a last line of 5 bytes the closing bar follows the fifth
    // character.
    for (size_t k = 0; k < 16 && at + k < bytes.size(); k++) {
      // The dump is put into a page as HTML, so &, < and > are escaped here and the caller must
      // not escape it again. Quotes are left alone, which suits element content but not an
      // attribute.
      const uint8_t c = bytes[at + k];
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else
        out += c >= 0x20 && c < 0x7F ? (char)c : '.';
    }
    out += "|\n";
  }
  return out;
}

bool atlas_write(ExportStats& st, const std::string& dir, const std::string& name,
                 const std::string& content) {
  // Whole or not at all, as every file of the export: a full disk or an
  // interruption leaves no empty or partial page.
  return write_export_bytes(st, name, dir + name, content.data(), content.size());
}

std::string notes_list(const std::vector<std::string>& notes) {
  // No notes means no markup, so a page can add the result without testing it first.
  if (notes.empty()) return "";
  // The id is fixed, so a page should hold this list at most once. The notes come in as plain text
  // and are escaped below.
  std::string s = "<ul class=\"entry-notes\" id=\"notes\">\n";
  for (const std::string& n : notes) s += "<li>" + html(n) + "</li>\n";
  return s + "</ul>\n";
}

namespace {

// The plain files directly in `dir` (ending with '/'), or none when it is no
// directory of its own (a link is left alone).
std::vector<std::string> plain_files(const std::string& dir) {
  std::vector<std::string> files;
  struct stat s;
  // Without its last '/': lstat of "link/" would answer for where it leads.
  const std::string own = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  // A missing folder ends here too and gives an empty list, so callers need not check that it
  // exists.
  if (lstat(own.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return files;
  DIR* list = opendir(dir.c_str());
  if (!list) return files;
  while (dirent* de = readdir(list)) {
    // The name is appended directly, hence the '/' that `dir` must end with. The paths returned
    // begin with `dir` exactly as given, which atlas_remove_stale() uses to cut it off again.
    std::string path = dir + de->d_name;
    // lstat() judges the entry itself and not what a link leads to, so links are left out along
    // with subfolders, "." and "..".
    if (lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) files.push_back(path);
  }
  closedir(list);
  return files;
}

// Removes the plain files of an entry's folder and of its mask/ folder.
void empty_folder(const std::string& folder) {
  // Only these two levels are visited, so files in other subfolders stay. A folder without mask/
  // simply adds nothing to the work.
  for (const std::string& d : {folder + "mask/", folder})
    for (const std::string& path : plain_files(d))
      if (!is_game_file(path.c_str())) remove(path.c_str());
}

// True for the name of an entry as atlas_name makes it ("room001").
bool entry_name(const std::string& n) {
  for (const char* kind : {"room", "costume", "script", "sound", "font", "digi", "entry"}) {
    const size_t k = strlen(kind);
    // At least three digits and nothing else must follow the word: "room001" and "room1234" pass,
    // "room01" is too short, "costumes" is no entry, and "room005_entry" fails at the '_', leaving
    // it to atlas_script_page_name().
    if (n.size() >= k + 3 && n.compare(0, k, kind) == 0 &&
        n.find_first_not_of("0123456789", k) == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

bool atlas_fresh_folder(const std::string& dir, const ResourceEntry& e) {
  const std::string folder = dir + atlas_folder(e);
  // This deletes whatever plain files are there, so it must run before anything of this run is
  // written into the folder.
  empty_folder(folder);
  // The result tells only whether the folder could be made; an old file that would not go away
  // does not turn it to false.
  return out_make_dirs(folder.c_str());
}

void atlas_remove_stale(const std::string& dir, const std::vector<AtlasScript>& scripts) {
  // `current` holds bare entry names, which serve for pages and folders alike ("room001"); `pages`
  // holds script pages with their ending ("room005_entry.html").
  std::set<std::string> current, pages;
  for (unsigned i = 0; i < resource_count; i++) current.insert(atlas_name(resource_list[i]));
  for (const AtlasScript& a : scripts) pages.insert(a.page);
  for (const std::string& path : plain_files(dir)) {
    const std::string base = path.substr(dir.size());
    const size_t dot = base.rfind(".html");
    // ".html" must be the very end: in "room001.html" it is found at 7, and 7 + 5 is the length
    // 12, while "room001.html.bak" has 16 characters and is passed over.
    if (dot == std::string::npos || dot + 5 != base.size()) continue;
    const std::string name = base.substr(0, dot);
    // Only names of the two forms the atlas gives to entries and room scripts can be stale. A list
    // page such as "costumes.html" matches neither form and stays, as does a page of the user's
    // own with another name.
    const bool stale = (entry_name(name) && !current.count(name)) || (atlas_script_page_name(name) && !pages.count(base));
    if (stale && !is_game_file(path.c_str())) remove(path.c_str());
  }
  const std::string files = dir + "files/";
  DIR* list = opendir(files.c_str());
  // Without a files/ folder there is nothing more to remove; the stale pages are already gone by
  // now.
  if (!list) return;
  // The folders are collected first and removed after closedir(), since removing entries while
  // readdir() runs leaves it open what it still returns.
  std::vector<std::string> gone;
  while (dirent* de = readdir(list))
    if (entry_name(de->d_name) && !current.count(de->d_name)) gone.push_back(files + de->d_name + "/");
  closedir(list);
  for (const std::string& folder : gone) {
    empty_folder(folder);
    // The order matters because rmdir() removes only empty folders: first the files, then mask/,
    // then the folder itself. If anything else is left inside, such as a file of the game or a
    // link, rmdir() fails and the folder stays.
    rmdir((folder + "mask").c_str());
    rmdir(folder.c_str());
  }
}

// ---- the style sheet ----------------------------------------------------------

const char ATLAS_CSS[] = R"CSS(/* KORVANE atlas */
:root { color-scheme: light; --ink: #1d1d1f; --muted: #5f6368; --line: #d0d4da; --band: #f2f4f7; }
* { box-sizing: border-box; }
/* Whole-pixel line heights keep every picture on whole pixels. */
body { margin: 0; font: 15px/22px system-ui, sans-serif; color: var(--ink); background: #fff; }
nav.top { padding: 8px 16px; background: #24303f; }
nav.top a { color: #fff; margin-right: 14px; text-decoration: none; }
nav.top a:hover, nav.top a:focus { text-decoration: underline; }
main { padding: 8px 16px 40px; }
h1 { font-size: 22px; line-height: 28px; margin: 8px 0 12px; }
h2 { font-size: 18px; line-height: 24px; margin: 24px 0 8px; }
h3 { font-size: 15px; line-height: 22px; margin: 16px 0 6px; }
a { color: #1a56b0; }
table { border-collapse: collapse; }
th, td { border: 1px solid var(--line); padding: 3px 8px; text-align: left; vertical-align: middle; }
th { background: var(--band); font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
th button.sort { font: inherit; border: 0; background: none; padding: 0; cursor: pointer; color: inherit; }
th[aria-sort=ascending] button.sort::after { content: " \25B2"; }
th[aria-sort=descending] button.sort::after { content: " \25BC"; }
.summary th { width: 12em; }
.missing, .note { color: #a33; }
.size, .muted { color: var(--muted); }
.problems li, ul.notes li, ul.entry-notes li { font: 13px/18px ui-monospace, monospace; }
details.notes > summary { cursor: pointer; margin: 24px 0 8px; }
details.notes > summary > h2 { display: inline; margin: 0; }
ul.entry-notes { color: var(--muted); padding-left: 20px; }
img.px, .px img { image-rendering: pixelated; }
img.thumb { display: block; max-width: 200px; max-height: 64px; width: auto; height: auto; image-rendering: pixelated; }
.checker { background-color: #ddd; background-image: linear-gradient(45deg, #bbb 25%, transparent 25%, transparent 75%, #bbb 75%), linear-gradient(45deg, #bbb 25%, transparent 25%, transparent 75%, #bbb 75%); background-size: 16px 16px; background-position: 0 0, 8px 8px; }
fieldset.controls { border: 1px solid var(--line); margin: 0 0 10px; padding: 4px 10px; display: flex; flex-wrap: wrap; gap: 4px 18px; align-items: center; }
fieldset.controls span.group { font-weight: 600; }
fieldset.controls label { margin-right: 8px; white-space: nowrap; }
p.filter input { font: inherit; padding: 2px 6px; width: 18em; }

/* The room view: the picture at whole factors, the overlays above it. */
.view { overflow-x: auto; padding-bottom: 40px; }
.stage { position: relative; --z: 1; width: calc(var(--w) * var(--z) * 1px); height: calc(var(--h) * var(--z) * 1px); }
body:has(#zoom2:checked) .stage { --z: 2; }
body:has(#zoom3:checked) .stage { --z: 3; }
.stage > img { position: absolute; left: 0; top: 0; width: 100%; height: 100%; image-rendering: pixelated; }
.stage > img.mask { display: none; mix-blend-mode: screen; opacity: .85; }
body:has(#show-mask:checked) .stage > img.mask { display: block; }
.stage > svg.boxes { position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: none; pointer-events: none; overflow: visible; }
body:has(#show-boxes:checked) .stage > svg.boxes { display: block; }
svg.boxes polygon { fill-opacity: .45; stroke-width: 1; stroke-linejoin: miter; }
svg.boxes text { font: 8px sans-serif; fill: #fff; stroke: #000; stroke-width: 1.5px; paint-order: stroke; text-anchor: middle; dominant-baseline: central; }
.stage > a.obj { position: absolute; left: calc(var(--x) * var(--z) * 1px); top: calc(var(--y) * var(--z) * 1px); width: calc(var(--ow) * var(--z) * 1px); height: calc(var(--oh) * var(--z) * 1px); outline: 1px dashed rgba(255, 255, 255, .85); box-shadow: 0 0 0 1px rgba(0, 0, 0, .6); }
body:not(:has(#show-objects:checked)) .stage > a.obj { display: none; }
.stage > a.obj:hover, .stage > a.obj:focus { outline: 2px solid #ffd400; z-index: 3; }
.stage > a.obj .tip { display: none; position: absolute; left: 0; top: 100%; margin-top: 3px; padding: 1px 6px; white-space: nowrap; background: #111; color: #fff; font-size: 13px; line-height: 18px; text-decoration: none; border-radius: 3px; z-index: 4; }
.stage > a.obj:hover .tip, .stage > a.obj:focus .tip { display: block; }

/* Names in each game language: the chosen one shows. */
.ln > span { display: none; }
body:has(#lang0:checked) .ln > .l0, body:has(#lang1:checked) .ln > .l1, body:has(#lang2:checked) .ln > .l2,
body:has(#lang3:checked) .ln > .l3, body:has(#lang4:checked) .ln > .l4, body:has(#lang7:checked) .ln > .l7 { display: inline; }
body:not(:has(fieldset.langs)) .ln > .l0 { display: inline; }

.objects { display: flex; flex-wrap: wrap; gap: 14px; }
.objects figure { margin: 0; padding: 6px; border: 1px solid var(--line); }
.objects figure:target { outline: 2px solid #ffd400; }
.objects figcaption { font-size: 13px; line-height: 18px; max-width: 320px; }
.frames { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-end; }
.frames figure { margin: 0; text-align: center; }
.frames figcaption { font-size: 12px; line-height: 16px; color: var(--muted); }
.glyphs { display: flex; flex-wrap: wrap; gap: 6px; }
.glyphs figure { margin: 0; padding: 3px; border: 1px solid var(--line); }
.glyphs .glyph { image-rendering: pixelated; background-repeat: no-repeat; background-color: #eee; }
.glyphs figcaption { font: 11px/14px ui-monospace, monospace; }
table.palette td { width: 46px; height: 30px; padding: 0 2px; font: 11px/14px ui-monospace, monospace; text-align: center; }
pre { background: var(--band); padding: 8px; overflow-x: auto; font-size: 13px; line-height: 18px; }
pre.text { white-space: pre-wrap; word-break: break-all; }
audio { vertical-align: middle; }

/* Script listings: each kind of piece in a colour of its own. */
pre.listing .off { color: var(--muted); }
pre.listing .bytes { color: #8a8f98; }
pre.listing .label { color: #7a3e9d; font-weight: 600; }
pre.listing .op { color: #1d1d1f; font-weight: 600; }
pre.listing .sub { color: #00617a; }
pre.listing .num { color: #1a56b0; }
pre.listing .var-global { color: #a33b00; }
pre.listing .var-local { color: #2f7d1f; }
pre.listing .var-bit { color: #9d2f6e; text-decoration: underline dotted; }
pre.listing .jump { color: #7a3e9d; }
pre.listing .nolabel { text-decoration: underline wavy #a33; }
pre.listing .comment { color: #6b6f76; font-style: italic; }
pre.listing .undecoded { color: #8a8f98; }
pre.listing :target { background: #ffd400; }
/* Texts: the words on a band, placeholders set apart from them. */
span.text { background: #fff4c2; color: #5a3d00; }
span.text .ph { background: #dfe9ff; color: #173f8a; border-radius: 3px; padding: 0 2px; font: 12px/16px ui-monospace, monospace; }
table.texts td { vertical-align: top; }
table.texts td:last-child { white-space: pre-wrap; overflow-wrap: anywhere; }
p.filter select { font: inherit; }
/* Costume animations: each record with its runs. */
.anims { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }
section.anim { border: 1px solid var(--line); padding: 6px 10px; }
section.anim h3 { margin: 0 0 6px; }
section.anim:target { outline: 2px solid #ffd400; }
section.anim p { margin: 4px 0; }
table.limbs td.pics { font: 12px/16px ui-monospace, monospace; }
.blank { color: var(--muted); }
.frames figure:target { outline: 2px solid #ffd400; }
)CSS";

// ---- the script -----------------------------------------------------------------

const char ATLAS_JS[] = R"JS(// KORVANE atlas: sortable tables and their filters. Without it the pages
// show the same things, in the order they were written.
'use strict';
(function () {
  // A cell's sort key: its data-key, else its text; a number where it is
  // one, so that 9 comes before 10.
  function key(cell) {
    const k = cell.dataset.key !== undefined ? cell.dataset.key : cell.textContent.trim();
    const n = k === '' ? NaN : Number(k);
    return isNaN(n) ? k.toLowerCase() : n;
  }
  function compare(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a - b;
    return String(a).localeCompare(String(b));
  }
  // A click on a column's heading sorts the rows by it; another click turns
  // the order round. Rows that compare equal keep the order of the page.
  document.querySelectorAll('table.sortable').forEach(function (table) {
    const body = table.tBodies[0];
    const heads = Array.from(table.tHead.rows[0].cells);
    Array.from(body.rows).forEach(function (row, i) { row.dataset.order = i; });
    heads.forEach(function (th, col) {
      if (th.classList.contains('nosort')) return;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'sort';
      while (th.firstChild) button.appendChild(th.firstChild);
      th.appendChild(button);
      button.addEventListener('click', function () {
        const down = th.getAttribute('aria-sort') === 'ascending';
        heads.forEach(function (h) { h.removeAttribute('aria-sort'); });
        th.setAttribute('aria-sort', down ? 'descending' : 'ascending');
        const rows = Array.from(body.rows);
        rows.sort(function (r, s) {
          const c = compare(key(r.cells[col]), key(s.cells[col]));
          return (down ? -c : c) || r.dataset.order - s.dataset.order;
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });
  // The filter shows the rows one of whose cells holds its text, whatever
  // the case, and (where the table has a choice of kinds) of the kind
  // chosen. Each row's cells are read once, when first filtered: a table
  // of thousands of rows filters as fast as it is typed.
  const cellTexts = new WeakMap();
  function texts(row) {
    let t = cellTexts.get(row);
    if (!t) {
      t = Array.from(row.cells, function (c) { return c.textContent.toLowerCase(); });
      cellTexts.set(row, t);
    }
    return t;
  }
  document.querySelectorAll('input.filter-box').forEach(function (input) {
    const table = document.getElementById(input.dataset.table);
    const shown = document.getElementById(input.dataset.count);
    const kind = input.dataset.kind ? document.getElementById(input.dataset.kind) : null;
    input.closest('.filter').hidden = false;
    function apply() {
      const text = input.value.trim().toLowerCase();
      const want = kind ? kind.value : '';
      const rows = table.tBodies[0].rows;
      let n = 0;
      for (let i = 0; i < rows.length; i++) {
        const row = rows[i];
        const hide = (want !== '' && row.dataset.kind !== want) ||
                     (text !== '' && !texts(row).some(function (c) { return c.includes(text); }));
        if (row.hidden !== hide) row.hidden = hide;
        if (!hide) n++;
      }
      if (shown) shown.textContent = n + ' of ' + rows.length;
    }
    input.addEventListener('input', apply);
    if (kind) kind.addEventListener('change', apply);
    apply();
  });
})();
)JS";
