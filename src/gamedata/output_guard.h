// Keeps the program's output off the loaded game's files.
#pragma once

// True when writing `path` would land on a file of the loaded game: a file
// that exists in the game directory (reached by whatever path, link or hard
// link), or a name the game reads there (*.LFL, *.LEC, <game name>.*,
// MONSTER.SOU, *.EXP, whatever their case) even before it exists. New files
// of other names may go into the game directory (the default names of the
// raw saves put them there).
bool is_game_file(const char* path);

// Guards every output file from now on for the files of a whole export,
// with is_game_file's answers: the game directory and its files are looked
// at once, each output path once, by the output file layer as the file is
// made (platform/out_file.h: a refused file fails with OUT_REFUSED). While
// on, is_game_file asks the guard. guard_output(false) ends it.
void guard_output(bool on);
