// Scripts read as programs: every script of the loaded game found where its
// file version keeps it, decoded by the tables of its bytecode generation
// into instructions, shown as a listing, and its texts taken out for
// translators with their escapes as placeholders.
//
// The pieces, in the order a front end uses them:
//   game_scripts / room_scripts   where every script is (ScriptRef)
//   script_bytes                  its bytes, read through the locator
//   decode_script                 instructions with typed operands (DecodedScript)
//   script_listing                the listing as lines of typed pieces (Listing)
//   script_texts                  its texts with their places and placeholders
// Nothing here blocks or touches the screen; failures of the locator are
// told through the seam (ui_alert) as the locator tells them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- where the scripts are ---------------------------------------------------

enum ScriptKind : uint8_t { SCRIPT_GLOBAL, SCRIPT_LOCAL, SCRIPT_ENTRY, SCRIPT_EXIT, SCRIPT_VERB };

// "global", "local", "entry", "exit", "verb".
const char* script_kind_name(ScriptKind kind);

struct ScriptRef {
  ScriptKind kind = SCRIPT_GLOBAL;
  int number = -1;  // global and local scripts: the script's number, else -1
  int room = -1;    // the room that holds it
  int object = -1;  // verb scripts: the object's number, else -1
  // Verb scripts: which code block of that object number in the room holds
  // them, 1 for the first (a room may hold two objects of one number), else
  // 0. The window pairs the room's objects of one number with them in turn.
  int object_repeat = 0;
  int verb = -1;    // verb scripts: the verb (255 is the default entry), else -1
  // Where its bytes are: the catalogue entry that holds them (the script's
  // own entry for a global script, the room's for the others), and where the
  // code starts in that entry's bytes as the locator gives them (as `export
  // --raw` writes them: SCRIPT.012, ROOM.005), and how long it is.
  int entry = -1;
  uint32_t offset = 0;
  uint32_t length = 0;
  // Where the code starts in its game file, and which file: the disk number
  // (file versions 5, 7, 8, 9) or the room number (1 to 4, 6). The game's
  // files hold the scripts in the order of (file, position).
  int file = 0;
  int64_t position = 0;
  // A global script whose index entry lies inside another global script of
  // its room is no script: the number of that script, else -1. Its bytes are
  // kept as they stand.
  int inside = -1;
  // Its bytes cannot be read: the locator's alert (a missing room file, an
  // entry that is not valid), already told through the seam; "" else.
  std::string fault;
  // Its name for `korvane-cli script`: "12", "room5:entry", "room5:exit",
  // "room5:local200", "room5:object17:verb3"; one that names a second script
  // of a room so (two objects of one number, say) gets "#2", "#3".
  std::string id;
};

// An object's name: a text of the room outside the bytecode.
struct ObjectName {
  int room = -1, object = -1;
  int repeat = 1;         // which code block of its object number in the room
                          // it is in, 1 for the first (ScriptRef::object_repeat)
  int entry = -1;         // the room's catalogue entry
  uint32_t offset = 0;    // where the name starts in the room's bytes
  int file = 0;
  int64_t position = 0;
  std::vector<uint8_t> bytes;  // its bytes, the terminator left out
};

// What a room holds besides its picture: its scripts and its objects' names,
// each in the order of their place in the room, and the room's bytes they
// were found in (read once; script_bytes takes a script's code from them).
struct RoomParts {
  std::vector<ScriptRef> scripts;
  std::vector<ObjectName> names;
  int file = 0;               // the game file the room is in (ScriptRef::file)
  int64_t base = 0;           // where its bytes start there
  std::vector<uint8_t> bytes; // its bytes, the key undone: versions 3 and 4 as
                              // long as the locator says, the others as long
                              // as the room's block says, cut at the file's end
};

// The scripts (entry, exit, local, each object's verbs) and the object names
// of catalogue entry `room_index`, a room of the loaded game, as the game's
// file version and bytecode generation keep them; the room's bytes are read
// once. Nothing for a room that cannot be read (after the locator's alert)
// and for a game whose generation is not known. The room state of a loaded
// room is not touched.
//
// However a room is damaged, its scripts hold no more than 255 times its
// bytes: a code block that several objects' offsets name is taken once (its
// name and verbs under the object number it holds), a code block that starts
// inside another is none of its own, a verb table ends where the first code
// it names begins, a verb (or, in versions 3 and 4, a local script number)
// named again is taken at its first entry, and a verb or script whose
// offset lies past its block or room holds no bytes and is left out.
RoomParts room_parts(int room_index);
std::vector<ScriptRef> room_scripts(int room_index);

// The global scripts of the catalogue, in its order, each marked when it
// starts inside another (inside). With `quiet` the locator's alerts for the
// scripts that cannot be found are not shown (their fault says why).
std::vector<ScriptRef> global_scripts(bool quiet = false);

// Every script of the loaded game and every object's name: the global
// scripts and every room's parts, in the order of the game's files (global
// scripts that cannot be found last, in catalogue order). A game whose
// generation is not known has its global scripts only.
struct GameParts {
  std::vector<ScriptRef> scripts;
  std::vector<ObjectName> names;
};
GameParts game_parts();
std::vector<ScriptRef> game_scripts();

// The same, a piece at a time, in the order of the game's files: each global
// script (room null), or each room with its scripts, names and bytes (global
// null); the global scripts that cannot be found last. Scripts are named as
// game_parts names them. Every room's bytes are read once; what has been
// handed on is not kept.
struct GamePiece {
  const ScriptRef* global = nullptr;
  const RoomParts* room = nullptr;
};
void walk_game(const std::function<void(const GamePiece&)>& each);

// The script of `id` among `scripts` (as script_id names them; a global
// script also as "script12"), or nullptr.
const ScriptRef* find_script(const std::vector<ScriptRef>& scripts, const std::string& id);

// The script's bytes as the file holds them, the key undone (nothing for a
// script with a fault), read from its room's file at its position; false
// when the file ends before them (what is there is kept) or is gone (after
// the alert "File" / its name / "not found!"). For a script inside another,
// the bytes from its own place on.
bool script_bytes(const ScriptRef& s, std::vector<uint8_t>& out);
// A room script's bytes from the room's bytes (s one of room.scripts),
// without reading the file again; false when they end before its length.
bool script_bytes(const RoomParts& room, const ScriptRef& s, std::vector<uint8_t>& out);

// ---- the decoded script --------------------------------------------------------

enum VarKind : uint8_t { VAR_GLOBAL, VAR_LOCAL, VAR_BIT };

struct VarRef {
  uint8_t kind = VAR_GLOBAL;
  uint16_t number = 0;
};

enum OperandKind : uint8_t {
  OPD_CONST,        // value
  OPD_VAR,          // var; indexed forms have index_kind set
  OPD_JUMP,         // value: the target, an offset in the script
  OPD_TEXT,         // value: the text's index in DecodedScript::texts
  OPD_GROUP_BEGIN,  // name: a sub-op or a nested instruction; its operands follow
  OPD_GROUP_END,
  OPD_LIST_BEGIN,   // a list's items follow
  OPD_LIST_END,
};

enum IndexKind : uint8_t { INDEX_NONE, INDEX_CONST, INDEX_VAR };

struct Operand {
  uint8_t kind = OPD_CONST;
  uint8_t index_kind = INDEX_NONE;  // OPD_VAR: an indexed variable
  uint32_t at = 0;                  // offset of its first byte in the script
  int32_t value = 0;
  VarRef var;
  VarRef index_var;     // INDEX_VAR
  int32_t index = 0;    // INDEX_CONST
  const char* name = nullptr;  // OPD_GROUP_BEGIN
};

struct Instruction {
  uint32_t offset = 0, length = 0;
  uint8_t opcode = 0;
  const char* name = nullptr;
  uint32_t first = 0, count = 0;   // its operands in DecodedScript::operands
  const char* pops = "";           // stack generations: the items it takes
};

// A text of a script: its bytes (the terminator left out) and what carries it.
struct ScriptText {
  uint32_t instruction = 0;        // index in DecodedScript::instructions
  uint32_t offset = 0, length = 0; // its bytes in the script
  const char* kind = "";           // "print", "say", "object_name", "actor_name",
                                   // "verb_name", "string", "file_name", "debug", "text"
};

struct DecodedScript {
  int generation = 0;
  std::vector<uint8_t> bytes;     // the script's code
  std::vector<Instruction> instructions;
  std::vector<Operand> operands;
  std::vector<ScriptText> texts;
  std::vector<uint32_t> labels;   // jump targets that start an instruction (or
                                  // lie at the decoded end), in order
  uint32_t decoded = 0;           // bytes decoded from the start
  std::string stop;               // why decoding stopped before the end, "" else
  uint32_t undecoded() const { return (uint32_t)bytes.size() - decoded; }
};

// Decodes `code` with the tables of `generation` (3 to 7) from its first byte
// to its end. Never reads outside the bytes: an opcode or a sub-op the tables
// do not know, an operand or a text that runs past the end, a jump outside
// the script, an expression nested too deep stop the decoding at the start
// of that instruction, with the reason in `stop`; what follows stays bytes.
// A generation without tables decodes nothing ("no tables for generation N").
DecodedScript decode_script(std::vector<uint8_t> code, int generation);

// ---- texts and their placeholders ------------------------------------------------

// The game's characters for one game language (GameLanguage of view.h): the
// language table of korvane.dat where it is loaded (Hebrew by its rule), as
// object names are converted. Without the datafile, bytes above 0x7F have no
// character and keep their byte placeholder.
struct Charset;
const Charset& charset_for(int language);

// The bytes of a text from `p` (at most n): the count up to its 0x00
// terminator, escapes stepped over whole (0xFF, a code, and that code's
// argument), or -1 when the text or an escape runs past n.
long text_extent(const uint8_t* p, size_t n, int generation);

// A text's bytes (terminator left out) as UTF-8 with placeholders:
// {newline} {keep} {wait} {int:VAR} {verb:VAR} {name:VAR} {string:VAR}
// {talk:N} {voice:POS:SIZE} {colour:N} {charset:N} for the escapes of their
// codes, {escape:0xNN} and {escape:0xNN:0xWWWW} for other codes, {byte:0xNN}
// for a byte that is no printable character in the game's characters, and {{
// for a '{'. VAR is g12, l3 or b7 (global, local, bit variable).
std::string text_placeholders(const uint8_t* p, size_t n, int generation, const Charset& cs);
// The bytes back from the placeholder form; false with the reason in
// *error for a form that names no bytes.
bool text_from_placeholders(const std::string& s, int generation, const Charset& cs,
                            std::vector<uint8_t>& out, std::string* error);

// A placeholder form in double quotes, its '"' and '\' after a '\': as the
// listing shows a text, the assembler reads it and a PO catalogue holds it.
std::string quoted_text(const std::string& placeholders);

// The runs of a placeholder form (plain or quoted): words, and the
// placeholders between them ("{wait}", "{int:g12}"), in order, tiling it.
// "{{" is part of the words; a '{' without its '}' too.
struct TextRun {
  uint32_t start = 0, length = 0;
  bool placeholder = false;
};
std::vector<TextRun> placeholder_runs(const std::string& form);

// The variable a reference word names (bit 0x8000 a bit variable, 0x4000
// a local one, else a global one), its name ("g12", "l3", "b7") as texts
// and the listing show it, and the word back from a name.
VarRef var_ref(uint16_t word);
std::string var_name(const VarRef& v);
std::string var_name(uint16_t word);
bool var_word(const std::string& name, uint16_t* word);

// ---- the listing -------------------------------------------------------------------

enum PieceKind : uint8_t {
  PIECE_OFFSET,    // an instruction's offset (or a line of bytes'): target
  PIECE_BYTES,     // its bytes in hex
  PIECE_LABEL,     // a label line's name: target is the offset it names
  PIECE_NAME,      // the instruction's name
  PIECE_CONST,
  PIECE_VAR,       // one variable: var is its kind; an indexed one is followed
                   // by "[", its index (a constant or a variable piece), "]"
  PIECE_JUMP,      // a jump operand: target; labelled when a label line names it
  PIECE_TEXT,      // a text, quoted: text_index
  PIECE_SUBOP,     // a sub-op's or nested instruction's name
  PIECE_PUNCT,     // blanks, commas, brackets, quotes' surroundings, line ends
  PIECE_COMMENT,   // "; ..." notes: what a stack instruction takes, why decoding stopped
};

struct Piece {
  uint8_t kind = PIECE_PUNCT;
  bool labelled = false;   // PIECE_JUMP
  uint8_t var = VAR_GLOBAL;  // PIECE_VAR: its VarKind
  uint32_t start = 0, length = 0;  // its characters in Listing::text
  uint32_t target = 0;     // PIECE_OFFSET, PIECE_LABEL, PIECE_JUMP
  int32_t text_index = -1; // PIECE_TEXT
};

// The listing: its characters and the pieces that tile them in order, line
// ends included. One instruction a line: its offset (hex), up to 8 of its
// bytes (hex), its name and operands; a label line ("L0013:") before each
// instruction a jump names; the bytes that were not decoded after a comment
// line that says why, 16 a line.
struct Listing {
  std::string text;
  std::vector<Piece> pieces;
  std::vector<uint32_t> lines;  // the first piece of each line
};

Listing script_listing(const DecodedScript& d, const Charset& cs);
// A listing of bytes alone, after a comment line `note` (no comment when
// empty): what a script that is no script, or one of a generation without
// tables, shows.
Listing bytes_listing(const std::vector<uint8_t>& bytes, const std::string& note);

// ---- a script's texts with their places ---------------------------------------------

struct TextEntry {
  std::string place;   // "room5:local200@0x0012", "12@0x0004", "room5:object17" (a
                       // second object 17 of the room: "room5:object17#2")
  std::string script;  // the script's id, "" for an object name
  int64_t offset = -1; // the instruction's offset in the script, -1 for an object name
  int room = -1, object = -1;
  int repeat = 1;      // an object's name: ObjectName::repeat
  const char* kind = "";  // as ScriptText::kind; "object" for an object's name
  std::vector<uint8_t> bytes;  // the text's bytes, the terminator left out
  std::string text;            // text_placeholders of them
};

// The texts of a decoded script with their places (a second text of one
// instruction gets "#2" after its place).
void script_texts(const ScriptRef& s, const DecodedScript& d, const Charset& cs,
                  std::vector<TextEntry>& out);
TextEntry object_name_text(const ObjectName& n, int generation, const Charset& cs);

// Every text of the loaded game in the order of the game's files: each
// script's texts (as script_texts gives them) and each object's name, handed
// to `each` one at a time; what has been handed on is not kept.
void game_texts(const Charset& cs, const std::function<void(const TextEntry&)>& each);

// ---- a script as the front ends show it ---------------------------------------------

// Reads the script's bytes and decodes them in the game's generation (a
// script that starts inside another is no script: it keeps its bytes
// undecoded). False when its bytes were not found (a fault, or a file that
// is gone: the locator has said why); what was found is kept.
// With `room` (the parts s was found in), its bytes come from the room's.
bool read_script(const ScriptRef& s, DecodedScript* d, const RoomParts* room = nullptr);
// Why the script shows bytes only ("Script #116 starts inside Script #114",
// a generation without tables), or "" when it is listed as a program.
std::string bytes_only_reason(const ScriptRef& s);
// Its listing as every front end shows it: the program, or the bytes after
// bytes_only_reason.
Listing shown_listing(const ScriptRef& s, const DecodedScript& d, const Charset& cs);

// The one-line note of a script that does not decode to its end: "14 bytes
// not decoded from 0x01F0: opcode 0xF3 unknown", "Script #116 starts inside
// Script #114"; "" when it decodes whole.
std::string decode_note(const ScriptRef& s, const DecodedScript& d);

