// Sound export and the `objects` command.
//
// Sounds of versions 8 and 9: SOUND%.3u_%u.mid for each MIDI piece in the
// order the player plays them (a format 0 file with the piece's division),
// SOUND%.3u.wav for the digitised sample ("WVdt", or "AUdt" inside "SBL ");
// a sound that holds neither is named on a line and counted; one whose bytes
// run past the end of its game file is a failure, and what is there is
// written, each file whole. Games with *.EXP files:
// SOUND%.3u.wav for a sample; a CD track reference writes nothing. Digital
// sounds: DIGI%.3u.wav. Sounds of other versions are shown as text by the
// window and exported with the texts.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "gamedata/view.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "viewers/dat.h"
#include "viewers/language.h"
#include "viewers/sound.h"

namespace {

void write_out(const ExportOptions& o, ExportStats& st, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  if (write_export_bytes(st, name, o.outdir + name, bytes.data(), bytes.size())) progress("%s", name.c_str());
}

std::string format(const char* fmt, unsigned a, unsigned b = 0) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

void export_midi_sound(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  const unsigned number = entry_number(e);
  uint32_t length = load_resource(index);
  if (length == 0) {
    report_failure(st, format("SOUND%.3u", number).c_str(), "cannot be located");
    return;
  }
  SoundContents sc;
  decode_sound(fin, length, &sc);
  fclose(fin);
  fin = nullptr;
  // What the end of the file left is still written, each file whole.
  if (sc.cut) report_failure(st, format("SOUND%.3u", number).c_str(), SOUND_CUT);
  for (size_t i = 0; i < sc.midi.size() && !export_stopped(); i++) {
    if (sc.midi[i].assumed_division)
      progress("SOUND%.3u: track %u has no header; division 480", number, (unsigned)i + 1);
    write_out(o, st, format("SOUND%.3u_%u.mid", number, (unsigned)i + 1), midi_file(sc.midi[i]));
  }
  std::string wav = format("SOUND%.3u.wav", number);
  if (sc.wave == SOUND_OK)
    write_out(o, st, wav, wav_file(sc.sample));
  else if (sc.wave != SOUND_NONE)
    report_failure(st, wav.c_str(), sound_message(sc.wave));
  else if (sc.midi.empty()) {
    // Neither MIDI nor a sample (the window shows its bytes as text).
    st.undecoded++;
    report_note(format("SOUND%.3u", number).c_str(), "neither MIDI nor a sample, not decoded");
  }
}

void export_towns_sound(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  const unsigned number = entry_number(e);
  std::string wav = format("SOUND%.3u.wav", number);
  uint32_t length = load_resource(index);
  if (length == 0) {
    report_failure(st, wav.c_str(), "cannot be located");
    return;
  }
  TownsSound ts;
  int status = decode_towns(fin, length, &ts);
  fclose(fin);
  fin = nullptr;
  if (ts.cut) report_failure(st, format("SOUND%.3u", number).c_str(), SOUND_CUT);
  if (status != SOUND_OK)
    report_failure(st, wav.c_str(), sound_message(status));
  else if (ts.cd)
    progress("SOUND%.3u: CD track #%u", number, ts.track);
  else
    write_out(o, st, wav, wav_file(ts.sample));
}

void export_digi(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  const unsigned number = entry_number(e);
  std::string wav = format("DIGI%.3u.wav", number);
  Sample s;
  int status = decode_digi(e.offset, &s);
  if (status == SOUND_OK)
    write_out(o, st, wav, wav_file(s));
  else if (status == SOUND_MISSING)
    report_missing_file(st, file);
  else
    report_failure(st, wav.c_str(), sound_message(status));
}

}  // namespace

void export_sound(const ExportOptions& o, ExportStats& st, int index) {
  if (resource_list[index].kind == KIND_DIGI)
    export_digi(o, st, index);
  else if (towns)
    export_towns_sound(o, st, index);
  else
    export_midi_sound(o, st, index);
  // Every reader after the exporter expects the game key.
  lucas_crypt = old_crypt;
}

void export_sounds(const ExportOptions& o, ExportStats& st) {
  bool sounds = o.wants("sounds"), digis = o.wants("digis");
  for (int i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    // The same choice of player as the resource list makes.
    const bool sound = e.kind == KIND_SOUND && sounds && (towns || version > 7);
    const bool digi = e.kind == KIND_DIGI && digis;
    if ((!sound && !digi) || !begin_entry(PASS_SOUNDS, i)) continue;
    export_sound(o, st, i);
  }
  // Every reader after the exporter expects the game key.
  lucas_crypt = old_crypt;
}

// ---- objects ----------------------------------------------------------------

int language_option(const char* lang, int* language, bool common_needs_table) {
  *language = LANG_COMMON;
  if (lang) {
    *language = lang_from_name(lang);
    if (*language < 0) {
      fprintf(stderr, "korvane-cli: unknown language \"%s\"\n" KV_LANG_LINE, lang);
      return 2;
    }
  }
  // Hebrew maps by rule; the other languages need their table, Common only
  // where the caller has no other way to show a byte without one.
  const bool needed = *language != LANG_HEBREW && (*language != LANG_COMMON || common_needs_table);
  if (load_datafile_once() != 0 && needed) {
    ui_alert("KORVANE.DAT", "not found!", "", "OK");
    return 1;
  }
  return 0;
}

int cmd_objects(const char* path, const char* room_word, const char* lang, bool json) {
  char* end = nullptr;
  errno = 0;
  unsigned long number = strtoul(room_word, &end, 10);
  if (!room_word[0] || *end || errno || room_word[0] == '-' || number >= TABLE_SLOTS) {
    fprintf(stderr, "korvane-cli: \"%s\" is no room number\n", room_word);
    return 2;
  }
  int language = LANG_COMMON;
  // The names are converted by the table, Common's too.
  if (int bad = language_option(lang, &language, true)) return bad;
  if (!open_game(path)) return 2;
  if (!load_room || !load_room((unsigned)number)) return 1;
  view.lang = language;
  std::vector<ObjectLine> lines;
  for (uint32_t i = 0; i < room.numobjs && i < MAX_OBJECTS; i++) {
    const ObjectRecord& ob = room.objs[i];
    // Three bytes of UTF-8 at most for each of the 79 characters.
    char name[4 * NAME_SIZE];
    uni_to_utf8(LangToUni(ob.name), name, sizeof name);
    lines.push_back({ob.id, name, ob.x, ob.y, ob.width, ob.height, object_has_picture(i)});
  }
  if (json) return print_objects_json(lines);
  // The name last: it may hold blanks, the numbers before it never do.
  for (const ObjectLine& l : lines)
    say("#%.3u %u %u %u %u %s\n", l.id, l.x, l.y, l.width, l.height, l.name.c_str());
  return 0;
}
