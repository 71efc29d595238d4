// console.h: what the line editor, the paste folding and the status-bar console share: the
// editor's line state, terminal output under the console lock, UTF-8 widths, the comment and
// bracket scanner, the history and the status-bar operations the editor calls.
#pragma once
#include "runtime/k.h"
#include <stddef.h>
#include <stdint.h>

enum : int { LN_CAP = 4096, HIST_MAX = 500, RING_MAX = 5000, RING_PART = 16384 };

// one line being edited (cleared at the start of every line)
struct ln_state {
  char text[LN_CAP];      // at most 4095 bytes of UTF-8, NUL-terminated
  uint64_t len, cur;      // bytes held; cursor byte offset (0..len, on a character start)
  const char* prompt;     // the caller's prompt or the continuation prompt
  uint64_t plen;
  int32_t cols;           // width found at the last redraw
  char ghost[512];        // suggestion shown dimmed after the text (nothing fills it)
  int32_t hpos;           // history position; the history count while editing the new line
  char stash[LN_CAP];     // the new line, saved when browsing leaves it
};

// a growable byte buffer for one terminal write; a failed growth drops the rest
struct Sb {
  char* p = 0;
  size_t n = 0, cap = 0;
  bool bad = false;
  ~Sb();
  void put(const char* s, size_t k);
  void puts(const char* s);
  void putf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void rep(const char* s, int times);  // s repeated
  void flush();                        // write to descriptor 1 and empty
};

// ---- terminal -------------------------------------------------------------------------------
// console writes and draws take one lock, so the spinner never writes inside other output
void con_lock();
void con_unlock();
void tw(const char* p, size_t n);           // all of it to descriptor 1 (EINTR retried)
void tws(const char* s);
void win_size(int* rows, int* cols);        // 24 x 80 when unreadable or at most 4
bool win_cols(int* cols);                   // false: unreadable or at most 4 (cols = 80)
double mono_ms();
int u8_len(const char* s, size_t n, size_t i);   // bytes of the character at i (1 when broken)
int u8_wide(const char* s, size_t n, size_t i);  // display columns of the character at i
int u8_cp(const char* s, size_t n, size_t i, int* len);  // code point (the byte when broken)
size_t u8_prev(const char* s, size_t i);   // start of the character before i
// display columns of the text, escape sequences (ESC up to the next "m") skipped
int text_wide(const char* s, size_t n);

extern uint8_t g_raw;
extern ln_state* g_live;                    // the line the editor waits on (0 otherwise)                       // raw mode and bracketed paste are on
bool raw_enter();                           // false: not a terminal or the mode cannot be set
void raw_leave();                           // bracketed paste off, the mode between lines
void on_exit_restore();
void term_between();                        // the mode between lines (no echo), outside the editor

// ---- scanner ----------------------------------------------------------------------------------
size_t cmt_cut(const char* s, size_t n);    // bytes before the comment ("/" first or after a blank)
int depth_of(const char* s, size_t n);      // bracket depth outside strings and comments, line by line

// ---- history ----------------------------------------------------------------------------------
extern char* g_hist[HIST_MAX];
extern int32_t g_hist_n;
extern char g_histpath[512];
void ko_ln_history_add(const char* s);
void hist_load();                           // the file, one entry per line
void hist_save();                           // temporary file (0600) renamed over the file
int hist_open_path(char* out, size_t cap, const char* home);  // 1 when a path was made

// ---- the editor -------------------------------------------------------------------------------
extern "C" KAPI int ko_ln_interactive(void);
void refresh(ln_state* l);
int shown_w(const char* s, size_t n, size_t i);         // columns, a control byte as ^X (2)
void put_shown(Sb& o, const char* s, size_t n, size_t i);  // the character, or ^X
void cont_prompt_of(const char* pr, char* out);  // blanks ending "...> " from 5 bytes, dots below (out: 64)
extern double g_mono_start_ms;
extern int32_t g_input_plen;
// a window-size change is pending: set by the resize handler on whichever thread takes the
// signal, read and cleared by the editor and the spinner, so every access is atomic
extern uint8_t g_winch;
static inline bool winch_pending() { return __atomic_load_n(&g_winch, __ATOMIC_ACQUIRE); }
static inline bool winch_take() { return __atomic_exchange_n(&g_winch, (uint8_t)0, __ATOMIC_ACQ_REL); }
extern int g_winch_pipe[2];                 // written by on_winch: wakes the editor's wait
void winch_install();

// ---- paste ------------------------------------------------------------------------------------
extern uint8_t g_paste_folded, g_preview_shown;
extern char g_paste_ph[80];
void read_paste(ln_state* l);
void paste_preview(ln_state* l);
char* paste_take(bool same);                // joined statements (same) or NULL; queue emptied
int rb(uint8_t* c, bool wake);              // 1 byte read, 0 end/error, -2 woken by a resize

// ---- status bar -------------------------------------------------------------------------------
extern uint8_t g_sb_on, g_sb_alt, g_sb_capture;
extern int32_t g_scroll, g_hscroll;
void sb_region();                           // scroll region set from the window size
void sb_chrome();
void sb_resync();
void sb_repaint();
void sb_scroll(int d);
void sb_hscroll(int d);
void sb_box(ln_state* l);                   // the input box, cursor placed
void sb_echo(const char* prompt, const char* text, size_t n);
void sb_teardown();
void sb_ring_clear();
void sb_spin_start();
void sb_spin_stop();
int32_t sb_ring_count();
const char* sb_ring_at(int32_t v);          // 0 = the oldest line held
void sb_capture_on(bool on);                // recording on or off, the ring emptied
void sb_slice(Sb& o, const char* s, int h, int cols);  // one ring line from column h
void sb_expand(const char* s, size_t n, char* out, size_t cap);  // panel codes expanded
char* lnk_cstr(K x);                        // heap C string of a symbol or char vector, else 0
