// The decoder and the listing: scripts of each generation stated as
// instructions, assembled by the writer, decoded and listed exactly as
// expected (bytes worked out by hand from the tables); damaged scripts
// decode as far as they can and keep the rest as bytes with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/view.h"
#include "scripts/script.h"
#include "writer/assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A listing line: the offset, the bytes padded to their column, the rest.
std::string line(const std::string& offset, const std::string& bytes, const std::string& rest) {
  // The bytes column is 23 characters wide, room for eight bytes as two digits each with seven
  // spaces between them. A longer instruction shows seven bytes and "..", which is 23 characters
  // again. The offset is followed by two spaces and the column by two more, so the rest starts at
  // the same place in every line; resize would also cut a bytes string that is too long.
  std::string s = offset + "  " + bytes;
  s.resize(offset.size() + 2 + 23 + 2, ' ');
  return s + rest + "\n";
}

// Runs the decoder and the listing in one step and drops the pieces, for tests that compare only
// the text.
std::string listed(const Bytes& code, int generation) {
  return script_listing(decode_script(code, generation), charset_for(LANG_COMMON)).text;
}

// The source goes through the assembler and the listing must equal expected to the character, so
// expected states the bytes as well as the names and operands.
struct ListingCase {
  const char* what;
  int generation;
  std::string source;
  std::string expected;
};

// Jump words count from the end of their instruction. In the first case if_equal starts at 000D
// and is 7 bytes long, so F6 FF (-10) leads from 0014 back to 000A, and the listing puts "L000A:"
// above that line. In the stack case wait_ops ends at 002E, and D7 FF (-41) gives 0005. A
// variable's word carries its kind: l3 is 03 40, b7 is 07 80, and bit 0x2000 announces an index
// word, so g5[l2] begins 05 20.
std::vector<ListingCase> listing_cases() {
  return {
      {"parameter bits, indexed forms, sub-op lists, nested instructions, jumps back and forward", 3,
       "set_var g5, 10\n"
       "set_var l3, g7\n"
       "loop:\n"
       "increment l3\n"
       "if_equal l3, 20, loop\n"
       "print 255, at(10, g20), text(\"Hi{newline}{int:g12}\")\n"
       "actor_ops 1, set_costume(g5), ignore_boxes\n"
       "start_script@0x6A 7, [1, g2]\n"
       "expression g3, [g4, 5, add, get_actor_x(g6, 3)]\n"
       "set_var g5[l2], g6[3]\n"
       "jump end\n"
       "yield\n"
       "end:\n"
       "end_script\n",
       line("0000", "1A 05 00 0A 00", "set_var g5, 10") + line("0005", "9A 03 40 07 00", "set_var l3, g7") +
           "L000A:\n" + line("000A", "46 03 40", "increment l3") +
           line("000D", "48 03 40 14 00 F6 FF", "if_equal l3, 20, L000A") +
           line("0014", "14 FF 40 0A 00 14 00 ..", "print 255, at(10, g20), text(\"Hi{newline}{int:g12}\")") +
           line("0025", "13 01 81 05 00 14 FF", "actor_ops 1, set_costume(g5), ignore_boxes") +
           line("002C", "6A 07 01 01 00 81 02 ..", "start_script 7, [1, g2]") +
           line("0035", "AC 03 00 81 04 00 01 ..", "expression g3, [g4, 5, add, get_actor_x(g6, 3)]") +
           line("0046", "9A 05 20 02 60 06 20 ..", "set_var g5[l2], g6[3]") + line("004F", "18 01 00", "jump L0053") +
           line("0052", "80", "yield") + "L0053:\n" + line("0053", "A0", "end_script")},
      {"sub-ops that take operands, an aux byte's bits, a name", 5,
       "draw_object 17, at(10, g3)\n"
       "room_ops set_palette_colour(1, 2, 3, g4)\n"
       "actor_ops 2, set_name(\"Ann\")\n"
       "end_script\n",
       line("0000", "05 11 00 41 0A 00 03 00", "draw_object 17, at(10, g3)") +
           line("0008", "33 04 01 00 02 00 03 ..", "room_ops set_palette_colour(1, 2, 3, g4)") +
           line("0013", "13 02 0D 41 6E 6E 00 FF", "actor_ops 2, set_name(\"Ann\")") + line("001B", "A0", "end_script")},
      {"stack code: what each instruction takes, a voice escape, a wait that jumps back", 6,
       "push_byte 5\n"
       "push_var l1\n"
       "loop:\n"
       "push_var b7\n"
       "jump_if_false loop\n"
       "say_ego \"a{wait}{voice:1:2}\"\n"
       "actor_ops set_costume\n"
       "array_ops write_string(g300, \"x\\\"y\")\n"
       "wait_ops for_actor(loop)\n"
       "end_script\n",
       line("0000", "00 05", "push_byte 5") + line("0002", "03 01 40", "push_var l1") + "L0005:\n" +
           line("0005", "03 07 80", "push_var b7") + line("0008", "5D FA FF", "jump_if_false L0005  ; pops condition") +
           line("000B", "BB 61 FF 03 FF 0A 01 ..", "say_ego \"a{wait}{voice:1:2}\"") +
           line("0020", "9D 4C", "actor_ops set_costume  ; pops costume") +
           line("0022", "A4 CD 2C 01 78 22 79 00", "array_ops write_string(g300, \"x\\\"y\")  ; pops index") +
           line("002A", "A9 A8 D7 FF", "wait_ops for_actor(L0005)  ; pops actor") + line("002E", "66", "end_script")},
      {"generation 6 takes one item for the camera", 6, "push_word 100\npush_byte 50\npan_camera_to\nend_object_code\n",
       line("0000", "01 64 00", "push_word 100") + line("0003", "00 32", "push_byte 50") +
           line("0005", "78", "pan_camera_to  ; pops x") + line("0006", "65", "end_object_code")},
      {"generation 7 takes two", 7, "push_word 100\npush_byte 50\npan_camera_to\nend_object_code\n",
       line("0000", "01 64 00", "push_word 100") + line("0003", "00 32", "push_byte 50") +
           line("0005", "78", "pan_camera_to  ; pops x, y") + line("0006", "65", "end_object_code")},
      {"a jump to the script's end", 6, "jump end\nend:\n", line("0000", "73 00 00", "jump L0003") + "L0003:\n"},
  };
}

TEST(Listing, ScriptsOfEachGenerationAsExpected) {
  for (const ListingCase& c : listing_cases()) {
    SCOPED_TRACE(c.what);
    // Labels in the source have free names such as loop, which the bytes do not keep; the listing
    // names them anew by offset.
    Bytes code = writer::assemble(c.generation, c.source);
    DecodedScript d = decode_script(code, c.generation);
    // Checked before the text, with the decoder's reason as the message, so that a script that
    // stops early says why and does not just show a differing listing.
    EXPECT_EQ(d.undecoded(), 0u) << d.stop;
    EXPECT_EQ(listed(code, c.generation), c.expected);
  }
}

// The pieces tile the text, each of its kind: the atlas renders them.
TEST(Listing, PiecesTileTheTextAndSayWhatTheyAre) {
  // Worked offsets: push_var takes 3 bytes at 0, with 300 stored as 2C 01, say_ego 4 bytes at 3,
  // and jump 3 bytes at 7. The jump ends at 10, so its word is -10, F6 FF, back to 0.
  Bytes code = writer::assemble(6, "loop:\npush_var g300\nsay_ego \"hi\"\njump loop\n");
  DecodedScript d = decode_script(code, 6);
  Listing l = script_listing(d, charset_for(LANG_COMMON));
  // Where the next piece must start. A gap or an overlap between two pieces fails at the piece
  // that causes it.
  uint32_t at = 0;
  std::vector<std::pair<int, std::string>> seen;
  for (const Piece& p : l.pieces) {
    EXPECT_EQ(p.start, at);
    at += p.length;
    // Punctuation is left out of the comparison below but has already been counted in at, so the
    // tiling check still covers it.
    if (p.kind != PIECE_PUNCT) seen.push_back({p.kind, l.text.substr(p.start, p.length)});
  }
  // Without this, text after the last piece would go unnoticed.
  EXPECT_EQ(at, l.text.size());
  // Each line's first piece: the label line, then the three instructions.
  ASSERT_EQ(l.lines.size(), 4u);
  const int first_kinds[] = {PIECE_LABEL, PIECE_OFFSET, PIECE_OFFSET, PIECE_OFFSET};
  for (size_t k = 0; k < l.lines.size(); k++) {
    // An entry of lines is an index into pieces, not a position in the text.
    const Piece& p = l.pieces[l.lines[k]];
    EXPECT_EQ(p.kind, first_kinds[k]);
    EXPECT_TRUE(p.start == 0 || l.text[p.start - 1] == '\n');
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {PIECE_LABEL, "L0000"}, {PIECE_OFFSET, "0000"}, {PIECE_BYTES, "03 2C 01"}, {PIECE_NAME, "push_var"},
      {PIECE_VAR, "g300"},    {PIECE_OFFSET, "0003"}, {PIECE_BYTES, "BB 68 69 00"}, {PIECE_NAME, "say_ego"},
      {PIECE_TEXT, "\"hi\""}, {PIECE_OFFSET, "0007"}, {PIECE_BYTES, "73 F6 FF"}, {PIECE_NAME, "jump"},
      {PIECE_JUMP, "L0000"}};
  EXPECT_EQ(seen, expected);
  for (const Piece& p : l.pieces) {
    if (p.kind == PIECE_JUMP || p.kind == PIECE_LABEL) {
      // The script has one label, at offset 0, so the label line and the jump must both point
      // there.
      EXPECT_EQ(p.target, 0u);
    }
    if (p.kind == PIECE_JUMP) {
      EXPECT_TRUE(p.labelled);
    }
    if (p.kind == PIECE_TEXT) {
      // Only one text exists, so its index is 0. It starts at 4, one past the opcode at 3, and its
      // length of 2 leaves out the closing 0x00.
      ASSERT_EQ(p.text_index, 0);
      EXPECT_EQ(d.texts[0].offset, 4u);
      EXPECT_EQ(d.texts[0].length, 2u);
      EXPECT_STREQ(d.texts[0].kind, "say");
    }
  }
}

// Each variable is a piece of its own with its kind, an indexed one's
// index too; each offset piece names its offset, a line of undecoded bytes
// as well.
TEST(Listing, VariablesAndOffsetsSayWhatTheyAre) {
  // The first instruction is 9 bytes: the opcode and four words, since each of the two indexed
  // variables adds an index word. The second has no index and takes 5.
  Bytes code = writer::assemble(3, "set_var g5[l2], b7[3]\nset_var l4, 1\n");
  code.push_back(0x1A);  // an operand cut by the end
  DecodedScript d = decode_script(code, 3);
  // This counts bytes, not instructions: 9 + 5 = 14, which leaves the lone 0x1A undecoded.
  ASSERT_EQ(d.decoded, 14u);
  Listing l = script_listing(d, charset_for(LANG_COMMON));
  std::vector<std::pair<std::string, int>> vars;
  std::vector<std::pair<std::string, uint32_t>> offsets;
  std::string between;  // what stands between the first variable and its index
  for (size_t k = 0; k < l.pieces.size(); k++) {
    const Piece& p = l.pieces[k];
    const std::string t = l.text.substr(p.start, p.length);
    if (p.kind == PIECE_VAR) vars.push_back({t, p.var});
    if (p.kind == PIECE_OFFSET) offsets.push_back({t, p.target});
    // The variable is added to vars above, so its own piece is kept out by the kind test.
    // Collecting ends when the second variable arrives or 8 characters are reached.
    if (vars.size() == 1 && p.kind != PIECE_VAR && between.size() < 8) between += t;
  }
  // The index 3 of b7 is a plain number and so is missing from this list.
  EXPECT_EQ(vars, (std::vector<std::pair<std::string, int>>{
                      {"g5", VAR_GLOBAL}, {"l2", VAR_LOCAL}, {"b7", VAR_BIT}, {"l4", VAR_LOCAL}}));
  // Were l2 still part of g5's piece, the first entry above would read "g5[l2]" and this would
  // hold other text.
  EXPECT_EQ(between, "[");
  // The last entry is the line of undecoded bytes, at 14, or 000E.
  EXPECT_EQ(offsets, (std::vector<std::pair<std::string, uint32_t>>{{"0000", 0}, {"0009", 9}, {"000E", 14}}));
  // The text is the same as with the index in the variable's piece.
  EXPECT_NE(l.text.find("set_var g5[l2], b7[3]\n"), std::string::npos);
}

// The field decoded is the number of bytes in whole instructions before the fault, and stop is the
// exact reason.
struct Damage {
  const char* what;
  int generation;
  Bytes bytes;
  uint32_t decoded;
  std::string stop;
};

// Bytes that are no script, or not to their end: decoded up to the
// instruction at fault, the rest kept and counted.
TEST(Decoding, StopsAtTheFaultAndKeepsTheRest) {
  Bytes deep;  // expressions nested nine deep
  // Each round opens an expression inside the one before it. Ten rounds go past the limit of 8
  // before the bytes run out, so the depth is the reason given and not a cut operand.
  for (int k = 0; k < 10; k++) deep.insert(deep.end(), {0xAC, 0x05, 0x00, 0x06});
  // Jump targets are worked out from the instruction's end: 3 + 0x10 gives 0x0013 in a script of 3
  // bytes, and a jump at 1 that ends at 4 with the word -16 gives -12, shown as -0x000C. A target
  // equal to the script's length is allowed, as the last listing case shows. Where decoded is not
  // 0, whole instructions precede the fault and must survive it.
  const Damage cases[] = {
      {"an operand cut by the end", 3, {0x1A, 0x05, 0x00, 0x0A}, 0, "operand of set_var runs past the end"},
      {"cut after a whole instruction", 3, {0x80, 0x1A, 0x05}, 1, "operand of set_var runs past the end"},
      {"an index word cut", 3, {0x1A, 0x05, 0x20}, 0, "operand of set_var runs past the end"},
      {"an opcode the tables do not know", 6, {0x00, 0x05, 0x04, 0x01}, 2, "opcode 0x04 unknown"},
      {"a byte the generation lacks", 5, {0xA0, 0x50, 0x01, 0x00}, 1, "opcode 0x50 unknown"},
      {"a sub-op the tables do not know", 6, {0x9D, 0x00}, 0, "sub-op 0x00 of actor_ops unknown"},
      {"a sub-op list without its end", 3, {0x13, 0x01, 0x01, 0x05}, 0, "operand of actor_ops runs past the end"},
      {"a jump past the end", 6, {0x73, 0x10, 0x00}, 0, "jump to 0x0013 outside the script"},
      {"a jump before the start", 6, {0x66, 0x73, 0xF0, 0xFF}, 1, "jump to -0x000C outside the script"},
      {"a text without its end", 6, {0xBB, 'a', 'b'}, 0, "text of say_ego runs past the end"},
      {"an escape cut by the end", 6, {0xBB, 'a', 0xFF, 0x04, 0x01}, 0, "text of say_ego runs past the end"},
      {"a voice escape cut short", 7, {0xBB, 0xFF, 0x0A, 1, 0, 0xFF, 0x0A, 0, 0}, 0, "text of say_ego runs past the end"},
      {"a printed text without its end", 3, {0x14, 0xFF, 0x0F, 'h', 'i'}, 0, "text of print runs past the end"},
      {"an expression item unknown", 3, {0xAC, 0x05, 0x00, 0x07, 0xFF}, 0, "expression item 0x07 unknown"},
      {"expressions nested too deep", 3, deep, 0, "expression nested deeper than 8"},
      {"no generation", 0, {0x01, 0x02}, 0, "no bytecode generation known"},
      {"a generation without tables", 8, {0x01, 0x02}, 0, "no tables for generation 8"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedScript d = decode_script(c.bytes, c.generation);
    EXPECT_EQ(d.decoded, c.decoded);
    // Decoded and undecoded bytes together make up the input, so none is lost or counted twice.
    EXPECT_EQ(d.undecoded(), c.bytes.size() - c.decoded);
    EXPECT_EQ(d.stop, c.stop);
    // Nothing of the instruction at fault is kept.
    uint32_t end = 0;
    // Leaves the end of the last instruction, or 0 when there is none, which matches a fault in
    // the very first one.
    for (const Instruction& i : d.instructions) end = i.offset + i.length;
    EXPECT_EQ(end, d.decoded);
    // A text read before its instruction failed would end beyond decoded, so this catches one left
    // behind.
    for (const ScriptText& t : d.texts) EXPECT_LE(t.offset + t.length, d.decoded);
  }
}

// In the jump case below, the instruction ends at 3 and its word adds 1. The target 4 lies inside
// the push_byte at 3, where no label line can stand, so the raw offset and a remark are printed.
TEST(Listing, UndecodedBytesFollowTheReasonSixteenALine) {
  // Twenty bytes in all: push_byte 5 takes two, and the 18 from 0xF3 on split into a line of 16 at
  // 0002 and one of 2 at 0012.
  Bytes code = {0x00, 0x05, 0xF3};
  for (int k = 0; k < 17; k++) code.push_back((uint8_t)k);
  // Lines of undecoded bytes have no padded column and nothing after the bytes, so they are
  // written out here and not built with line().
  EXPECT_EQ(listed(code, 6), line("0000", "00 05", "push_byte 5") +
                                 "; not decoded from 0x0002 (18 bytes): opcode 0xF3 unknown\n"
                                 "0002  F3 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E\n"
                                 "0012  0F 10\n");
  // A jump that lands inside an instruction is shown by its offset.
  EXPECT_EQ(listed({0x73, 0x01, 0x00, 0x00, 0x05}, 6),
            line("0000", "73 01 00", "jump 0x0004  ; jumps into an instruction") + line("0003", "00 05", "push_byte 5"));
  // Bytes alone, after a note.
  EXPECT_EQ(bytes_listing({0xAB, 0xCD}, "Script #116 starts inside Script #114").text,
            "; Script #116 starts inside Script #114\n0000  AB CD\n");
}

}  // namespace
