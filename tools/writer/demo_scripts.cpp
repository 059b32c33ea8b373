// The demo rooms' scripts (see demo_scripts.h). The parameter-bit
// generations (3/4 and 5) share most of their sources; the stack
// generations (6 and 7) share theirs whole.
#include "writer/demo_scripts.h"

#include <cstdio>

#include "scripts/script.h"
#include "writer/assembler.h"

namespace writer {

namespace {

std::string n(unsigned v) { return std::to_string(v); }

// Every escape of a generation's texts, with characters that are no plain
// ones and a brace.
std::string every_escape(int generation) {
  std::string s = "{keep}{wait}{int:g12} {verb:g5} {name:l3} {string:g9}{escape:0x08}{talk:2}";
  // 4660 and 22136 are 0x1234 and 0x5678: all four bytes differ, so a swapped byte order shows in
  // the result.
  s += generation >= 6 ? "{voice:4660:22136}" : "{escape:0x0A:0x0005}";
  return s + "{colour:4}{escape:0x0D:0x0102}{charset:1}{byte:0x10}{byte:0x7F} {{braces}";
}

// True for the generations whose instructions take their values from a stack; every source below
// picks one of its two dialects by this.
bool stack(int generation) { return generation >= 6; }

// The placeholder form of a name's bytes (of the game's own code page): a
// brace doubled, every byte that is no printable ASCII as its placeholder.
std::string placeholders(const std::string& bytes) {
  std::string s;
  // The unsigned type matters: a negative char would be widened and print as 0xFFFFFF81 instead of
  // 0x81, overrunning the buffer's 16 bytes. Quotes and backslashes pass through, since
  // demo_verb_source gives the result to quoted_text afterwards.
  for (unsigned char c : bytes) {
    if (c == '{') {
      s += "{{";
    } else if (c < 0x20 || c > 0x7E) {
      char buf[16];
      snprintf(buf, sizeof buf, "{byte:0x%02X}", c);
      s += buf;
    } else {
      s += (char)c;
    }
  }
  return s;
}

}  // namespace

// The generation is not the version number: versions 3, 4 and 6 give 3, versions 5 and 7 give 4.
// The 0 for versions 1 and 2 makes add_demo_scripts leave the room without scripts. `asked` counts
// only for versions outside 1 to 7.
int default_generation(int version, int asked) {
  if (version <= 2) return 0;
  if (version == 3 || version == 4 || version == 6) return 3;
  if (version == 5 || version == 7) return 4;
  return asked;
}

// Both dialects hold a counting loop whose label comes before its jump, so a backward target gets
// assembled; the local scripts add forward ones. The room number stands in the text, which makes
// the bytes differ from room to room.
std::string demo_entry_source(int g, unsigned room) {
  const std::string r = n(room);
  if (stack(g))
    return "push_byte 0\n"
           "write_var g300\n"
           "again:\n"
           "increment_var g300\n"
           "push_var g300\n"
           "push_byte 3\n"
           "is_less\n"
           "jump_if_true again\n"
           "push_byte 10\n"
           "push_byte 20\n"
           "print_line at\n"
           "push_byte 15\n"
           "print_line colour\n"
           "print_line text(\"Room " + r + "{newline}at night\")\n"
           "print_line end\n"
           "push_byte 1\n"
           "actor_ops set_current_actor\n"
           "actor_ops set_name(\"Bernard\")\n"
           "cursor_ops cursor_on\n"
           "end_script\n";
  return "cursor_ops cursor_off\n"
         "set_var g20, 0\n"
         "again:\n"
         "increment g20\n"
         "put_actor_at_xy 1, g20, 100\n"
         "if_not_equal g20, 3, again\n"
         "print 255, at(16, 8), colour(15), centre, text(\"Room " + r + "{newline}at night\")\n"
         "actor_ops 1, set_costume(2), set_name(\"Bernard\"), set_talk_colour(g4)\n"
         "cursor_ops cursor_on\n"
         "end_object_code\n";
}

// The room number is reduced modulo 256 to fit a byte operand, so room 300 is written as 44.
std::string demo_exit_source(int g, unsigned room) {
  const std::string r = n(room);
  if (stack(g))
    return "push_byte " + n(room % 256) + "\n"
           "resource_ops lock_room\n"
           "wait_ops for_message\n"
           "end_script\n";
  return "stop_script 201\n"
         "resource_ops load_room(" + n(room % 256) + ")\n"
         "wait for_message\n"
         "end_object_code\n";
}

// `which` 0 mixes operand forms: indexed variables, arrays, lists, nested instructions and forward
// jumps. Any other value gives the script that carries the text with every escape.
std::string demo_local_source(int g, unsigned room, unsigned which) {
  const std::string r = n(room);
  if (stack(g)) {
    // The label `wait` stands before the push, not before wait_ops, so a jump back to it pushes
    // the value again for wait_ops to take.
    if (which == 0)
      return "push_byte_var g12\n"
             "push_word 1000\n"
             "add\n"
             "write_byte_var g13\n"
             "push_var l3\n"
             "read_array g301\n"
             "write_var l4\n"
             "push_byte 8\n"
             "dim_array int(g302)\n"
             "push_byte 0\n"
             "array_ops write_string(g302, \"a string {string:g9}\")\n"
             "wait:\n"
             "push_byte 1\n"
             "wait_ops for_actor(wait)\n"
             "begin_override\n"
             "jump skip\n"
             "push_byte 2\n"
             "stop_script\n"
             "skip:\n"
             "end_override\n"
             "say_ego \"Plain words of room " + r + ".\"\n"
             "end_script\n";
    return "push_byte 1\n"
           "say_actor \"" + every_escape(g) + "\"\n"
           "push_word 17\n"
           "set_object_name \"a rope\"\n"
           "push_byte 2\n"
           "verb_ops set_current_verb\n"
           "verb_ops set_name(\"Open\")\n"
           "push_byte 0\n"
           "trace \"a line for the debugger\"\n"
           "end_script\n";
  }
  const bool g5 = g == 5;
  if (which == 0) {
    // The list after `expression` is in postfix order: g4 and 5 are added, then the sum is
    // multiplied by what the nested get_actor_x yields. start_script states its opcode byte
    // outright, because its run flags do not follow from the operands. queue_sentence appears both
    // with one operand and with three.
    std::string s =
        "set_var g5[l2], g6[3]\n"
        "set_var g7[g8], 1\n"
        "expression g3, [g4, 5, add, get_actor_x(g6, 3), multiply]\n"
        "set_var_range g30, [1, 2, 300]\n"
        "start_script@0x4A 201, [1, g2]\n"
        "queue_sentence 254\n"
        "queue_sentence 3, 17, g9\n"
        "draw_box 10, 20, g30, 40, 5\n"
        "delay 100, 0, 0\n"
        "override 1\n"
        "jump past\n"
        "freeze_scripts 0\n"
        "past:\n"
        "override 0\n"
        "string_ops put_text(3, \"a string {string:g9}\")\n"
        "set_object_name 17, \"a rope\"\n"
        "verb_ops 2, set_name(\"Open\"), on\n"
        "pseudo_room 5, [20, 21]\n"
        "enter_room_with_ego 17, " + n(room % 256) + ", 100, 50\n";
    // These instructions take their operands in different shapes: generation 5 writes scroll(0,
    // 320) and at(10, 20), while 3 and 4 put the plain numbers directly after the instruction
    // name.
    if (g5)
      s += "draw_object 17, at(10, 20)\n"
           "room_ops scroll(0, 320)\n"
           "room_ops save_string(1, \"SLOT.TXT\")\n";
    else
      s += "save_load_vars 1, var_range(g1, g9), file_name(\"SAVE.DAT\"), stop\n"
           "room_ops 0, 320, scroll\n"
           "draw_object 17, 10, g20\n";
    return s + "end_script\n";
  }
  return "print 1, text(\"" + every_escape(g) + "\")\n"
         "print 255, text(\"Plain words of room " + r + ".\")\n"
         "end_script\n";
}

// Gives the code for verbs 1 and 2, and the "Nothing happens" answer for any other number. The
// name goes through placeholders first and quoted_text second, so a brace or an unprintable byte
// in it stays literal text.
std::string demo_verb_source(int g, unsigned object, unsigned verb, const std::string& name) {
  const std::string o = n(object);
  const std::string opens = quoted_text("The " + placeholders(name) + " opens.");
  if (stack(g)) {
    // Ids need push_word: the first object of room 16 already has 16 * 16 + 1 = 257, too large for
    // a byte.
    if (verb == 1)  // runs on into the next verb's code, as compiled code does
      return "push_word " + o + "\n"
             "push_byte 1\n"
             "set_object_state\n"
             "say_ego " + opens + "\n";
    // The label `end` follows the last instruction, so its target is the first byte after this
    // piece. Both the jump and the fall-through count on verb 255's code standing there.
    if (verb == 2)
      return "push_word " + o + "\n"
             "get_object_state\n"
             "jump_if_false end\n"
             "say_ego \"Taken.\"\n"
             "end:\n";
    return "say_ego \"Nothing happens.\"\n"
           "end_object_code\n";
  }
  if (verb == 1)
    return "set_object_state " + o + ", 1\n"
           "print 255, text(" + opens + ")\n"
           "end_object_code\n";
  // Only generation 5 gives pick_up_object a second operand.
  if (verb == 2)
    return "if_class_of " + o + ", [1, g2], skip\n" +
           (g == 5 ? "pick_up_object " + o + ", 0\n" : "pick_up_object " + o + "\n") +
           "skip:\n"
           "end_object_code\n";
  return "print 255, text(\"Nothing happens.\")\n"
         "end_object_code\n";
}

// `line` reaches quoted_text without passing through placeholders, so placeholders in it keep
// their meaning and a literal opening brace must arrive doubled.
std::string demo_global_source(int g, unsigned number, const std::string& line) {
  if (stack(g))
    return "push_word " + n(number) + "\n"
           "write_var g301\n"
           "say_ego " + quoted_text(line) + "\n"
           "end_script\n";
  return "set_var g10, " + n(number) + "\n"
         "print 255, text(" + quoted_text(line) + ")\n"
         "end_script\n";
}

// Expects r.number and the objects' ids and names to be set. A generation outside 3 to 7 leaves
// the room untouched. A line that assemble rejects throws out of here, with the parts assembled so
// far already stored in r.
void add_demo_scripts(RoomDesc& r, int g) {
  if (g < 3 || g > 7) return;
  r.entry = assemble(g, demo_entry_source(g, r.number));
  r.exit = assemble(g, demo_exit_source(g, r.number));
  // Generations 3 to 5 name script 201 in their exit and local sources, which is the second local
  // here; changing 200 means changing those texts too.
  const unsigned first = g == 7 ? 2000 : 200;
  // The old locals are dropped first, as are the verbs below, so a second call replaces the
  // scripts instead of adding to them.
  r.locals.clear();
  for (unsigned k = 0; k < 2; k++) r.locals.push_back({first + k, assemble(g, demo_local_source(g, r.number, k))});
  for (ObjectDesc& o : r.objects) {
    o.verbs.clear();
    // The order 1, 2, 255 must stay: in the stack generations verbs 1 and 2 have no end of their
    // own and run on into the next, and only 255 ends the chain.
    for (unsigned verb : {1u, 2u, 255u}) o.verbs.push_back({(uint8_t)verb, assemble(g, demo_verb_source(g, o.id, verb, o.name))});
  }
}

// Unlike add_demo_scripts this has no range check, so the caller must pass a generation from 3 to
// 7.
Bytes demo_global_script(int generation, unsigned number, const std::string& line) {
  return assemble(generation, demo_global_source(generation, number, line));
}

}  // namespace writer
