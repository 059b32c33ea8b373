// Keeps the program's output off the loaded game's files.
#pragma once

// True when `path` names a file of the loaded game, or a name the game would
// read, in the game directory: *.LFL, *.LEC, <game name>.*, MONSTER.SOU and
// *.EXP, whatever their case. Writers refuse such paths.
bool is_game_file(const char* path);
