// ast.h: the parse-tree view behind \ast: display nodes built from a parse tree in the calling
// thread's scratch arena, and the printer of the framed header and the indented tree.
#pragma once
#include "runtime/k.h"

struct AstNode {
  uint32_t kind;        // 1..21 (see the label table in ast.cpp); 0 for the root
  char text[96];        // shown text, NUL-terminated, cut at whole characters
  char desc[80];        // shown after the text; empty: none
  int32_t accent;       // kind 5: leading text bytes shown in the verb colour
  int32_t badge;        // 1: the description is a join badge
  AstNode** kids;       // arena memory, capacity doubling from 4
  int32_t nk, cap;
};

// prints the view of the expression text on standard output and flushes it; a parse failure
// prints "\ast: parse error"
void ast_cmd(const char* text);
// colour of the view: -1 (the default) when standard output is a terminal, 1 always, 0 never
extern int ast_colour_mode;

AstNode* ast_new(uint32_t kind, const char* text, const char* desc);  // or the out-of-memory node
// where nodes and child arrays come from (arena_alloc; tests put a failing one here)
extern void* (*ast_alloc)(uint64_t n);
void ast_add_child(AstNode* parent, AstNode* child);
AstNode* ast_from_k_d(K v, int depth);  // display node of a parse tree (borrowed)
void print_node(const AstNode* n, const char* prefix, int last, int depth);

// text with control bytes written as escapes: the language's \0 \t \n \r, others (C0, DEL and
// the C1 controls in UTF-8) as \xHH; quote set: also \" and \\ (the body of a string literal).
// Bytes of broken UTF-8 are written as \xHH too. Writes whole units only, at most cap-1 bytes
// and a NUL; returns the bytes written (used, when given: the input bytes taken).
size_t ast_esc(char* dst, size_t cap, const char* s, size_t n, int quote, size_t* used = nullptr);
