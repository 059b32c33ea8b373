// The forms of game the per-version suites run through: each file version
// 1 to 9 and the generation-7 form of version 8 (room, image and code
// headers with a version field first, costumes as "AKOS" blocks, the index
// told by its 138-byte "MAXS").
//
// A Form stands where a file version did: it converts to its file version,
// and a file version to its usual form, so that a suite over versions takes
// the extra form by its instantiation alone; the games it writes take the
// generation through writer_generation().
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kvtest {

struct Form {
  int version = 8;
  int generation = 0;  // 0: the writer's default for the version
  Form(int v = 8, int g = 0) : version(v), generation(g) {}
  operator int() const { return version; }
  bool gen7() const { return generation == 7; }
  // GameDesc::generation for a game of this form.
  int writer_generation() const { return generation ? generation : 6; }
};

// How gtest shows a parameter: "8", "8 generation 7".
inline void PrintTo(const Form& f, std::ostream* os) {
  *os << f.version;
  if (f.generation) *os << " generation " << f.generation;
}

inline std::vector<Form> every_form() {
  std::vector<Form> f;
  for (int v = 1; v <= 9; v++) f.push_back(Form(v));
  f.push_back(Form(8, 7));
  return f;
}

// The forms of versions 8 and 9 only, and the two of version 8.
inline std::vector<Form> big_block_forms() { return {Form(8), Form(9), Form(8, 7)}; }

inline std::string form_name(const ::testing::TestParamInfo<Form>& p) {
  return "v" + std::to_string(p.param.version) + (p.param.gen7() ? "_gen7" : "");
}

}  // namespace kvtest
