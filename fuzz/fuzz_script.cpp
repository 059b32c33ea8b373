// The script decoder of each generation on any bytes, and the listing and
// the texts made from what it decodes; checked as it goes: the
// instructions tile the decoded bytes, every operand and text lies inside
// them, every label is a jump's target on an instruction start (or the
// decoded end), the listing's pieces tile its text, and every text (and the
// input itself, taken as one text) comes back byte for byte from its
// placeholders.
//
// Input: byte 0 the generation (3 + byte % 5: 3, 4, 5, 6, 7) and, in byte /
// 5 % 7, the game language of the characters; the rest the script's bytes.
#include <algorithm>
#include <cstdlib>

#include "fuzz_support.h"
#include "scripts/script.h"
#include "viewers/dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  if (size < 1) return 0;
  const int generation = 3 + data[0] % 5;
  const Charset& cs = charset_for(data[0] / 5 % 7);
  std::vector<uint8_t> code(data + 1, data + size);
  DecodedScript d = decode_script(code, generation);
  if (d.bytes != code || d.decoded > code.size() || (d.decoded < code.size()) != !d.stop.empty()) abort();
  uint32_t at = 0;
  std::vector<uint32_t> starts;
  for (const Instruction& i : d.instructions) {
    if (i.offset != at || i.length == 0 || i.first + i.count > d.operands.size()) abort();
    starts.push_back(i.offset);
    at = i.offset + i.length;
    for (uint32_t k = i.first; k < i.first + i.count; k++) {
      const Operand& o = d.operands[k];
      if (o.at > at) abort();
      if (o.kind == OPD_JUMP && (o.value < 0 || (uint32_t)o.value > code.size())) abort();
      if (o.kind == OPD_TEXT && (o.value < 0 || (size_t)o.value >= d.texts.size())) abort();
    }
  }
  if (at != d.decoded) abort();
  for (uint32_t l : d.labels)
    if (!std::binary_search(starts.begin(), starts.end(), l) && l != d.decoded) abort();
  std::vector<uint8_t> back;
  for (const ScriptText& t : d.texts) {
    if (t.offset + t.length >= d.decoded || code[t.offset + t.length] != 0) abort();
    const std::string s = text_placeholders(code.data() + t.offset, t.length, generation, cs);
    back.clear();
    if (!text_from_placeholders(s, generation, cs, back, nullptr)) abort();
    if (back != std::vector<uint8_t>(code.begin() + t.offset, code.begin() + t.offset + t.length)) abort();
  }
  // Any bytes at all make a placeholder form that gives them back.
  const std::string whole = text_placeholders(code.data(), code.size(), generation, cs);
  back.clear();
  if (!text_from_placeholders(whole, generation, cs, back, nullptr) || back != code) abort();
  Listing l = script_listing(d, cs);
  uint32_t pos = 0;
  for (const Piece& p : l.pieces) {
    if (p.start != pos) abort();
    pos += p.length;
  }
  if (pos != l.text.size()) abort();
  return 0;
}
