// korvane: the window.
#include "shell/shell.h"

int main(int argc, char** argv) {
  int code = shell_start(argc, argv);
  // A code of zero or more is already the exit status; only a negative one goes on to shell_run.
  if (code >= 0) return code;
  return shell_run();
}
