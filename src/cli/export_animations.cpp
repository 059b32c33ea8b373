// Export of costume animations: per costume COSTUMEnnn.json, per record an
// animated file COSTUMEnnn_Aaa_D.png (or .gif), with --sheet one sprite sheet
// COSTUMEnnn_sheet.png of every distinct frame.
//
// The records, the frames and the colours come from the core
// (viewers/costume_anim.h), the files from viewers/anim_files.h; this file
// names the files, writes the JSON description and reports.
#include <allegro.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/json_text.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/out_file.h"
#include "viewers/anim_files.h"
#include "viewers/costume.h"
#include "viewers/costume_anim.h"

using json = nlohmann::ordered_json;

namespace {

// Notes of a costume said on stderr; the rest are counted on one line (the
// JSON holds them all).
enum { NOTES_SAID = 10 };

// What one record gave.
struct RecordOut {
  AnimFrames frames;
  std::string file;         // "" when none was written
  std::vector<int> cells;   // per frame its sheet cell, -1 none
  std::vector<std::string> notes;
};

// A frame that draws nothing is a pixel of the background in the sheet.
int blank_cell(AnimSheet& sheet, int transparent) {
  BITMAP* one = create_bitmap_ex(8, 1, 1);
  if (!one) return -1;
  clear_to_color(one, transparent);
  const int k = anim_sheet_add(&sheet, one, 0, 0, 1, 1);
  destroy_bitmap(one);
  return k;
}

// Composes every frame of the record into the canvas bitmap, writes the
// animated file (when `path` is not empty) and adds the frames to the sheet
// (when given).
void compose(ExportStats& st, const ExportOptions& o, AnimFormat format, const CostumeAnims& a,
             const std::string& file, const std::string& path, AnimSheet* sheet, bool* sheet_full, RecordOut& rec) {
  const AnimFrames& f = rec.frames;
  rec.cells.assign((size_t)f.count, -1);
  const AnimRect& c = f.canvas;
  BITMAP* canvas = create_bitmap_ex(8, c.w, c.h);
  if (!canvas) {
    report_failure(st, file.c_str(), "out of memory");
    return;
  }
  AnimFile out;
  const bool opened =
      !path.empty() && anim_file_open(&out, path.c_str(), format, c.w, c.h, f.count, f.loops, o.fps, a.colours);
  if (!path.empty() && !opened) report_write_failure(st, file.c_str(), out_last_error());
  bool writing = opened;
  for (int k = 0; k < f.count && !export_stopped(); k++) {
    clear_to_color(canvas, a.colours.transparent);
    anim_draw(a, f, k, canvas, -c.x, -c.y);
    if (writing) writing = anim_file_frame(&out, canvas);
    if (!sheet || *sheet_full) continue;
    const AnimRect& r = f.rect[(size_t)k];
    const int cell = r.w > 0 ? anim_sheet_add(sheet, canvas, r.x - c.x, r.y - c.y, r.w, r.h)
                             : blank_cell(*sheet, a.colours.transparent);
    if (cell < 0) *sheet_full = true;
    rec.cells[(size_t)k] = cell;
  }
  destroy_bitmap(canvas);
  if (!opened) return;
  // An export stopped meanwhile (the output full, said once where it was
  // met) leaves this file unwritten, without a word.
  if (export_stopped()) {
    anim_file_abandon(&out);
    return;
  }
  if (anim_file_close(&out)) {
    st.written++;
    rec.file = file;
  } else {
    report_write_failure(st, file.c_str(), out_last_error());
  }
}

json limb_json(const LimbRun& l) {
  json j = json::object();
  j["slot"] = l.slot;
  j["state"] = limb_state_name(l.state);
  if (l.state != LimbState::Run) return j;
  json pictures = json::array(), commands = json::array();
  for (const AnimStep& s : l.steps) {
    pictures.push_back(s.entry >= 0 ? json(s.entry) : json(nullptr));
    commands.push_back(s.command);
  }
  j["pictures"] = pictures;
  j["loop"] = l.loop;
  j["start"] = l.start;
  j["commands"] = commands;
  return j;
}

json record_json(const CostumeAnims& a, const AnimRecord& r, const RecordOut& out, const AnimSheet* sheet,
                 AnimFormat format, int fps) {
  const AnimFrames& f = out.frames;
  json j = json::object();
  j["record"] = r.number;
  j["anim"] = r.anim;
  j["direction"] = anim_direction_name(r.direction);
  j["file"] = out.file.empty() ? json(nullptr) : json(out.file);
  j["drawn_over"] = r.over >= 0 ? json(a.records[(size_t)r.over].number) : json(nullptr);
  j["mirrored"] = a.mirror_west && r.direction == 0;
  j["loop"] = f.loops;
  j["period"] = f.period ? json(f.period) : json(nullptr);
  j["capped"] = f.capped;
  j["canvas"] = {{"x", f.canvas.x}, {"y", f.canvas.y}, {"width", f.canvas.w}, {"height", f.canvas.h}};
  json limbs = json::array();
  for (const LimbRun& l : r.limbs) limbs.push_back(limb_json(l));
  j["limbs"] = limbs;
  json frames = json::array();
  for (int k = 0; k < f.count; k++) {
    const AnimRect& rect = f.rect[(size_t)k];
    json fr = json::object();
    const int cell = sheet && (size_t)k < out.cells.size() ? out.cells[(size_t)k] : -1;
    if (cell >= 0) {
      fr["x"] = sheet->cells[(size_t)cell].x;
      fr["y"] = sheet->cells[(size_t)cell].y;
    }
    // A frame that draws nothing: a pixel at the anchor.
    fr["width"] = rect.w > 0 ? rect.w : 1;
    fr["height"] = rect.w > 0 ? rect.h : 1;
    fr["offset_x"] = rect.w > 0 ? rect.x : 0;
    fr["offset_y"] = rect.w > 0 ? rect.y : 0;
    fr["duration_ms"] = anim_frame_ms(format, fps, k);
    frames.push_back(fr);
  }
  j["frames"] = frames;
  j["notes"] = out.notes;
  return j;
}

}  // namespace

void costume_animations(const ExportOptions& o, ExportStats& st, int index, ExportCostume& opened,
                        AnimExport* result) {
  const ResourceEntry& e = resource_list[index];
  const unsigned number = entry_number(e);
  char costume[32];
  snprintf(costume, sizeof costume, "COSTUME%.3u", number);
  CostumeAnims anims;
  const bool known = costume_anims(opened.bytes, opened.cl, opened.sel, &anims);
  // A header cut short holds no animations (nor pictures: the costume
  // export says nothing of it either); a costume whose table names no
  // record and holds nothing to note has nothing to describe.
  if (!known || (anims.records.empty() && anims.notes.empty())) return;

  const AnimFormat format = o.format == "gif" ? AnimFormat::Gif : AnimFormat::Png;
  const char* ext = format == AnimFormat::Gif ? ".gif" : ".png";
  AnimSheet sheet;
  bool sheet_full = false;
  std::vector<RecordOut> outs(anims.records.size());
  for (size_t r = 0; r < anims.records.size() && !export_stopped(); r++) {
    const AnimRecord& rec = anims.records[r];
    RecordOut& out = outs[r];
    anim_frames(anims, r, &out.frames);
    out.notes = rec.notes;
    const AnimFrames& f = out.frames;
    if (f.capped)
      out.notes.push_back(f.period ? "its runs meet again after " + std::to_string(f.period) +
                                         " steps: the first " + std::to_string(ANIM_MAX_FRAMES) + " written"
                                   : "its runs meet again after more than 2^64 steps: the first " +
                                         std::to_string(ANIM_MAX_FRAMES) + " written");
    if (!f.drawable) {
      out.notes.push_back("its frames cover " + std::to_string(f.canvas.w) + " x " + std::to_string(f.canvas.h) +
                          " pixels, too many to draw: no file written");
      continue;
    }
    const std::string file = anim_record_name(number, rec) + ext;
    const std::string path = o.outdir + file;
    compose(st, o, format, anims, file, may_write(st, file, path) ? path : "", o.sheet ? &sheet : nullptr,
            &sheet_full, out);
  }

  json doc = json::object();
  doc["costume"] = number;
  doc["room"] = e.room;
  doc["format"] = format == AnimFormat::Gif ? "gif" : "png";
  doc["fps"] = o.fps;
  doc["mirror_west"] = anims.mirror_west;
  doc["anchor"] = {{"x", anims.anchor_x}, {"y", anims.anchor_y}};
  doc["transparent"] = anims.colours.transparent;
  std::vector<std::string> notes = anims.notes;
  bool sheet_written = false;
  const std::string sheet_file = std::string(costume) + "_sheet.png";
  if (o.sheet && sheet_full)
    notes.push_back("the distinct frames hold more than " + std::to_string(ANIM_MAX_SHEET) +
                    " pixels: no sheet written");
  if (o.sheet && !sheet_full && !sheet.cells.empty() && !export_stopped()) {
    anim_sheet_layout(&sheet);
    sheet_written = write_export_file(st, sheet_file, o.outdir + sheet_file,
                                      [&](const char* path) { return anim_sheet_write(sheet, path, anims.colours); });
  }
  doc["sheet"] = sheet_written ? json{{"file", sheet_file}, {"width", sheet.width}, {"height", sheet.height}}
                               : json(nullptr);
  doc["notes"] = notes;
  json records = json::array();
  for (size_t r = 0; r < anims.records.size(); r++)
    records.push_back(record_json(anims, anims.records[r], outs[r], sheet_written ? &sheet : nullptr, format, o.fps));
  doc["animations"] = records;

  const std::string json_file = std::string(costume) + ".json";
  const std::string text = json_text(doc, 1) + "\n";
  if (export_stopped()) return;
  write_export_bytes(st, json_file, o.outdir + json_file, text.data(), text.size());

  // The notes on stderr, the first few of the costume.
  unsigned said = 0, more = 0;
  auto say_note = [&](const std::string& name, const std::string& n) {
    if (said < NOTES_SAID) {
      said++;
      report_note(name.c_str(), n);
    } else {
      more++;
    }
  };
  for (const std::string& n : notes) say_note(costume, n);
  for (size_t r = 0; r < anims.records.size(); r++)
    for (const std::string& n : outs[r].notes) say_note(anim_record_name(number, anims.records[r]), n);
  if (more) report_note(costume, std::to_string(more) + " more notes on its animations in " + json_file);

  if (result) {
    result->json = json_file;
    result->sheet = sheet_written ? sheet_file : "";
    for (const RecordOut& out : outs) result->files.push_back(out.file);
    result->text = text;
  }
}
