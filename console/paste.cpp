// paste.cpp: bracketed-paste folding and the paste preview.
#include "console/console.h"
#include <stdlib.h>
#include <string.h>

uint8_t g_paste_folded, g_preview_shown;
char g_paste_ph[80];
void read_paste(ln_state* l) { (void)l; }
void paste_preview(ln_state* l) { tw("\a", 1); refresh(l); }
char* paste_take(bool same) { (void)same; g_paste_folded = 0; return 0; }
