// statusbar.cpp: the status-bar console.
#include "console/console.h"

uint8_t g_sb_on, g_sb_alt, g_sb_capture;
int32_t g_scroll, g_hscroll;
void sb_region() {}
void sb_chrome() {}
void sb_resync() {}
void sb_repaint() {}
void sb_scroll(int) {}
void sb_hscroll(int) {}
void sb_box(ln_state*) {}
void sb_echo(const char*, const char*, size_t) {}
void sb_teardown() {}
void sb_ring_clear() {}
void sb_spin_start() {}
void sb_spin_stop() {}
extern "C" KAPI int ko_ln_statusbar_on(void) { return g_sb_on; }
