// A script's texts with their places, an object's name as a text, a script
// read and listed as the front ends show it, and the one-line note of a
// script that does not decode to its end.
#include <cstdio>

#include "gamedata/game.h"
#include "scripts/script.h"
#include "scripts/tables.h"

namespace {

std::string hex4(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

}  // namespace

void script_texts(const ScriptRef& s, const DecodedScript& d, const Charset& cs, std::vector<TextEntry>& out) {
  uint32_t last = UINT32_MAX;  // the instruction of the text before
  int repeat = 1;
  for (const ScriptText& t : d.texts) {
    const Instruction& ins = d.instructions[t.instruction];
    repeat = t.instruction == last ? repeat + 1 : 1;
    last = t.instruction;
    TextEntry e;
    e.place = s.id + "@" + hex4(ins.offset) + (repeat > 1 ? "#" + std::to_string(repeat) : "");
    e.script = s.id;
    e.offset = ins.offset;
    e.room = s.room;
    e.object = s.object;
    e.kind = t.kind;
    e.bytes.assign(d.bytes.begin() + t.offset, d.bytes.begin() + t.offset + t.length);
    e.text = text_placeholders(e.bytes.data(), e.bytes.size(), d.generation, cs);
    out.push_back(std::move(e));
  }
}

TextEntry object_name_text(const ObjectName& n, int generation, const Charset& cs) {
  TextEntry e;
  // A second object of one number in the room is told apart as its verbs'
  // IDs are.
  e.place = "room" + std::to_string(n.room) + ":object" + std::to_string(n.object) +
            (n.repeat > 1 ? "#" + std::to_string(n.repeat) : "");
  e.room = n.room;
  e.object = n.object;
  e.repeat = n.repeat;
  e.kind = "object";
  e.bytes = n.bytes;
  e.text = text_placeholders(n.bytes.data(), n.bytes.size(), generation, cs);
  return e;
}

bool read_script(const ScriptRef& s, DecodedScript* d, const RoomParts* room) {
  std::vector<uint8_t> bytes;
  const bool read =
      s.fault.empty() && ((room ? script_bytes(*room, s, bytes) : script_bytes(s, bytes)) || !bytes.empty());
  *d = decode_script(std::move(bytes), s.inside >= 0 ? 0 : generation);
  return read;
}

std::string bytes_only_reason(const ScriptRef& s) {
  if (s.inside >= 0) return decode_note(s, DecodedScript());
  if (!instruction_set(generation)) return "the game's bytecode generation is not known: its bytes";
  return "";
}

Listing shown_listing(const ScriptRef& s, const DecodedScript& d, const Charset& cs) {
  const std::string note = bytes_only_reason(s);
  if (!note.empty()) return bytes_listing(d.bytes, note);
  return script_listing(d, cs);
}

std::string decode_note(const ScriptRef& s, const DecodedScript& d) {
  if (!s.fault.empty()) return s.fault;
  if (s.inside >= 0) {
    char buf[96];
    snprintf(buf, sizeof buf, "Script #%.3d starts inside Script #%.3d", s.number, s.inside);
    return buf;
  }
  if (d.decoded >= d.bytes.size()) return "";
  char buf[256];
  snprintf(buf, sizeof buf, "%u bytes not decoded from %s: %s", d.undecoded(), hex4(d.decoded).c_str(),
           d.stop.c_str());
  return buf;
}
