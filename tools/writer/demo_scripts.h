// Plausible scripts for the writer's demo rooms and games, in every
// bytecode generation, stated as instructions and assembled by the tables:
// between them they use every operand kind of their generation's family,
// indexed variables, texts plain and with every escape, jumps forward and
// back, sub-op lists, local, entry and exit scripts and verb tables of
// several verbs.
#pragma once
#include <string>

#include "writer/writer.h"

namespace writer {

// The bytecode generation of the writer's games of file version `version`
// when nothing else is asked: 3 for versions 3, 4 and 6; 4 for 5 and 7; the
// GameDesc's own for 8 and 9 (6 unless set); 0 for 1 and 2, which hold none
// the tables know.
int default_generation(int version, int asked = 6);

// The source of each script of a demo room (the listing's form, for
// assemble()): the room's entry and exit scripts, its two local scripts, and
// the verbs of object `object` (its number) named `name`.
std::string demo_entry_source(int generation, unsigned room);
std::string demo_exit_source(int generation, unsigned room);
std::string demo_local_source(int generation, unsigned room, unsigned which);
std::string demo_verb_source(int generation, unsigned object, unsigned verb, const std::string& name);
std::string demo_global_source(int generation, unsigned number, const std::string& line);

// Gives room `r` its scripts in `generation`: an entry and an exit script,
// local scripts 200 and 201 (2000 and 2001 in generation 7) and verbs 1, 2
// and the default entry 255 for each object.
void add_demo_scripts(RoomDesc& r, int generation);

// A global script that speaks `line` (the placeholder form).
Bytes demo_global_script(int generation, unsigned number, const std::string& line);

}  // namespace writer
