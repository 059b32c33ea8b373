// korvane: the window.
#include <signal.h>

#include "shell/shell.h"

int main(int argc, char** argv) {
  // A save past a file-size limit (ulimit -f) then fails with its reason
  // instead of ending the program by SIGXFSZ.
  signal(SIGXFSZ, SIG_IGN);
  int code = shell_start(argc, argv);
  if (code >= 0) return code;
  return shell_run();
}
