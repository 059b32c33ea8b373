// The window's X class. Apart from the rest of the window because Allegro's
// X header brings in Xlib and its macros.
#include <allegro.h>
#include <xalleg.h>

#include "shell/internal.h"

void set_x_class(const char* name) { xwin_set_window_name(name, name); }
