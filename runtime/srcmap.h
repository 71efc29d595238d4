// srcmap.h: where a q-sql rewrite came from. The library's rewriter turns each query of the
// user's text into a functional form and hands over a map of the rewrite: for every query its
// place in the user's text (and in the rewritten text, for the forms that stand in it as text),
// and the same for each of its clauses. While a rewritten text is parsed and compiled the map
// is active: node positions and lambda texts are the user's, so every error, caret and lambda
// display shows the text the user wrote. At run time the library marks the clause it evaluates,
// and an error reported at a query's keyword is moved to the clause that failed.
#pragma once
#include "runtime/k.h"

// one clause of a query: kind 0 a result column, 1 a by column, 2 a where constraint, 3 the
// table; idx its place among the clauses of its kind
struct QPiece {
  uint8_t kind, verb;  // verb: its rewritten text is its own text (forms in it aside)
  uint32_t idx, is, ie;
  int64_t os, oe;      // place in the rewritten text, or -1
};
struct QRec {
  uint32_t is, ie, ke;  // the query in the user's text; ke: end of its keyword
  int64_t os, oe;       // its form in the rewritten text, or -1
  uint32_t np;
  QPiece* p;
  int32_t up, upp;      // the record and piece whose rewritten text holds this form, or -1
};
struct SrcMap {
  const char* in;  // the user's text
  uint32_t inl;
  const char* out;  // the rewritten text
  uint32_t outl;
  uint32_t nq, nt;
  QRec* q;
  uint32_t* top;  // forms that stand in the rewritten text itself, in order
  int64_t* cum;   // growth of the text up to and including each of them
  SrcMap* up;
};

// the map the rewriter handed over by its last rewrite on this thread (a list of records), or
// 0; taken: the next take gives 0 until another rewrite hands one over
K srcmap_take();
// f (the rewriter) applied to x (consumed): its result, with the records this call handed over
// in *recs (0 when none); records an earlier call left are dropped
K srcmap_rewrite(K f, K x, K* recs);
// a map of the rewrite of in (inl bytes) into out from the records (consumed); 0 when there
// are none or they do not fit the texts
SrcMap* srcmap_new(const char* in, size_t inl, const char* out, size_t outl, K recs);
void srcmap_free(SrcMap* m);
// the statement evaluator over rw, text[0..n)'s rewrite (borrowed), under the map back to text
// from the records recs (consumed), so errors and carets show the text given; over text itself
// when rw is not text
K srcmap_evn(const char* text, size_t n, K rw, K recs, int print);
// the map active on this thread while a rewritten text is parsed and compiled (a stack)
void srcmap_push(SrcMap* m);
void srcmap_pop(SrcMap* m);
const SrcMap* srcmap_active();
// the offset in the user's text of byte p of the active map's rewritten text; *exact is false
// when p lies inside a form (it then stands for its clause, or for the query's keyword)
bool srcmap_at(const SrcMap* m, const char* p, uint32_t* off, bool* exact);
// the user's text where a lambda literal written in a clause stands: the bytes of [p, p+n)
// found in the clause that holds p; 0 when not found
const char* srcmap_find(const SrcMap* m, const char* p, size_t n);

// the queries that lie in text (a compiled statement's or lambda's text, held by the table
// while it lives), which starts at offset at of the active map's user text
void srcmap_note(K text, uint32_t at);
// the statement text registered above is done with
void srcmap_unnote(K text);

// builtin qcm (the library's side of it): (0;c;b;a;()) a query starts, (1;,t) its clause tree
// t is evaluated, (2;()) it returns, (3;records) the map of the rewrite that is done; ::
K qcmT(K x);
// the span of text src at which an error reported by a frame at VM depth depth at offset off
// points: the clause that failed when off is a query's keyword; consumes the marks of the
// queries that ran below that frame. false when off stays as it is.
bool srcmap_span(const char* src, size_t len, size_t off, uint32_t depth, size_t* s, size_t* e);
// the marks of queries that are no longer running (outside the VM: none is)
void srcmap_marks_clear();

// the heap checker's root walk over the texts the table holds
void srcmap_roots(void (*fn)(K, int), int d);
