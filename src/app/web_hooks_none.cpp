// app/web_hooks on the desktop: nothing to export.
#include "app/web_hooks.h"

void attach_web_hooks(VantuApp&) {}
