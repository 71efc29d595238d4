// srcmap.cpp: the map of a q-sql rewrite (from the rewriter's records), its use while the
// rewritten text is parsed, the table of the queries that compiled texts hold, and the clause
// marks the library leaves while a query runs.
#include "runtime/srcmap.h"
#include "runtime/err.h"
#include "runtime/eval.h"
#include "runtime/diag.h"
#include "language/vm.h"
#include "language/apply.h"
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

// ---- the records handed over by the rewriter ------------------------------------------------
static thread_local K pending;

K srcmap_take() {
  K r = pending;
  pending = 0;
  return r;
}

K srcmap_rewrite(K f, K x, K* recs) {
  if (K o = srcmap_take()) m0(o);
  K r = _1(f, x);
  *recs = srcmap_take();
  return r;
}

// items of an int or long vector or a range (any empty list counts as empty)
static bool ivec(K v, uint32_t* n) {
  if (!v || isimm(v)) return false;
  int t = tp(v);
  if (t == T_RANGE) {
    int64_t c = pJ(v)[1] - pJ(v)[0];
    if (c < 0 || c > UINT32_MAX) return false;
    *n = (uint32_t)c;
    return true;
  }
  if (t != T_INT && t != T_LONG && !(t < T_TABLE && !nn(v))) return false;
  *n = nn(v);
  return true;
}
static int64_t iat(K v, uint32_t i) {
  int t = tp(v);
  return t == T_INT ? pI(v)[i] : t == T_RANGE ? pJ(v)[0] + i : pJ(v)[i];
}

void srcmap_free(SrcMap* m) {
  if (!m) return;
  for (uint32_t i = 0; i < m->nq; i++) free(m->q[i].p);
  free(m->q);
  free(m->top);
  free(m->cum);
  free(m);
}

static bool rec_read(K r, QRec* q, uint32_t inl, uint32_t outl) {
  *q = QRec{};
  q->up = q->upp = -1;
  if (isimm(r) || tp(r) != T_LIST || nn(r) != 4) return false;
  K k = pK(r)[0], j = pK(r)[1], in = pK(r)[2], out = pK(r)[3];
  uint32_t nk, nj, ni, no;
  if (!ivec(k, &nk) || !ivec(j, &nj) || !ivec(in, &ni) || !ivec(out, &no)) return false;
  if (nk != nj || ni != 3 + 2 * nk || (no && no != 2 + 2 * nk)) return false;
  int64_t is = iat(in, 0), ie = iat(in, 1), ke = iat(in, 2);
  if (is < 0 || is > ie || ie > inl || ke < is || ke > ie) return false;
  q->is = (uint32_t)is, q->ie = (uint32_t)ie, q->ke = (uint32_t)ke;
  q->os = q->oe = -1;
  if (no) {
    int64_t os = iat(out, 0), oe = iat(out, 1);
    if (os < 0 || os > oe || oe > outl) return false;
    q->os = os, q->oe = oe;
  }
  q->np = nk;
  q->p = nk ? (QPiece*)calloc(nk, sizeof(QPiece)) : 0;
  if (nk && !q->p) return false;
  for (uint32_t i = 0; i < nk; i++) {
    QPiece& p = q->p[i];
    int64_t kd = iat(k, i), ix = iat(j, i), ps = iat(in, 3 + 2 * i), pe = iat(in, 4 + 2 * i);
    if (kd < 0 || kd > 3 || ix < 0 || ps < is || ps > pe || pe > ie) return false;
    p.kind = (uint8_t)kd, p.idx = (uint32_t)ix, p.is = (uint32_t)ps, p.ie = (uint32_t)pe;
    p.os = p.oe = -1;
    if (no) {
      int64_t a = iat(out, 2 + 2 * i), b = iat(out, 3 + 2 * i);
      if (a >= 0 && (a < q->os || a > b || b > q->oe)) return false;
      if (a >= 0) p.os = a, p.oe = b;
    }
  }
  return true;
}

// the forms inside piece pc of record r, in order of their place in the rewritten text
static uint32_t children(const SrcMap* m, int32_t r, int32_t pc, uint32_t* at, uint32_t cap) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m->nq; i++)
    if (m->q[i].up == r && m->q[i].upp == pc && n < cap) {
      uint32_t k = n++;
      while (k && m->q[at[k - 1]].os > m->q[i].os) at[k] = at[k - 1], k--;
      at[k] = i;
    }
  return n;
}

// whether the rewritten text of a piece is its own text, the forms in it aside
static bool verbatim(const SrcMap* m, int32_t r, int32_t pc) {
  const QPiece& p = m->q[r].p[pc];
  uint32_t ch[64];
  uint32_t n = children(m, r, pc, ch, 64);
  if (n == 64) return false;
  int64_t o = p.os, i = p.is;
  for (uint32_t k = 0; k <= n; k++) {
    int64_t oe = k < n ? m->q[ch[k]].os : p.oe, ie = k < n ? (int64_t)m->q[ch[k]].is : p.ie;
    if (oe - o != ie - i || memcmp(m->out + o, m->in + i, (size_t)(oe - o))) return false;
    if (k < n) o = m->q[ch[k]].oe, i = m->q[ch[k]].ie;
  }
  return true;
}

SrcMap* srcmap_new(const char* in, size_t inl, const char* out, size_t outl, K recs) {
  if (!recs) return 0;
  SrcMap* m = 0;
  uint32_t n = isimm(recs) || tp(recs) != T_LIST ? 0 : nn(recs);
  if (!n || inl >= UINT32_MAX || outl >= UINT32_MAX) goto none;
  m = (SrcMap*)calloc(1, sizeof *m);
  if (!m || !(m->q = (QRec*)calloc(n, sizeof(QRec)))) goto none;
  m->in = in, m->inl = (uint32_t)inl, m->out = out, m->outl = (uint32_t)outl;
  for (uint32_t i = 0; i < n; i++) {
    m->nq = i + 1;
    if (!rec_read(pK(recs)[i], &m->q[i], m->inl, m->outl)) goto none;
  }
  // the piece whose rewritten text holds each form: the narrowest
  for (uint32_t i = 0; i < n; i++) {
    QRec& a = m->q[i];
    if (a.os < 0) continue;
    int64_t best = -1;
    for (uint32_t j = 0; j < n; j++) {
      const QRec& b = m->q[j];
      if (j == i || b.os < 0) continue;
      for (uint32_t k = 0; k < b.np; k++) {
        const QPiece& p = b.p[k];
        if (p.os < 0 || p.os > a.os || a.oe > p.oe || (p.os == a.os && p.oe == a.oe && b.os == a.os)) continue;
        if (best < 0 || p.oe - p.os < best) best = p.oe - p.os, a.up = (int32_t)j, a.upp = (int32_t)k;
      }
    }
  }
  for (uint32_t i = 0; i < n; i++)
    for (uint32_t k = 0; k < m->q[i].np; k++)
      if (m->q[i].p[k].os >= 0) m->q[i].p[k].verb = verbatim(m, (int32_t)i, (int32_t)k);
  m->top = (uint32_t*)malloc(n * sizeof *m->top);
  m->cum = (int64_t*)malloc(n * sizeof *m->cum);
  if (!m->top || !m->cum) goto none;
  for (uint32_t i = 0; i < n; i++) {
    const QRec& a = m->q[i];
    if (a.os < 0 || a.up >= 0) continue;
    uint32_t k = m->nt++;
    while (k && m->q[m->top[k - 1]].os > a.os) m->top[k] = m->top[k - 1], k--;
    m->top[k] = i;
  }
  {
    // the forms in the text itself do not overlap, and outside them the texts are the same
    int64_t g = 0, prev = 0;
    for (uint32_t k = 0; k < m->nt; k++) {
      const QRec& a = m->q[m->top[k]];
      if (a.os < prev || a.os + g != a.is) goto none;
      g += (int64_t)(a.ie - a.is) - (a.oe - a.os);
      m->cum[k] = g, prev = a.oe;
    }
    if ((int64_t)m->outl + g != (int64_t)m->inl) goto none;
  }
  m0(recs);
  return m;
none:
  srcmap_free(m);
  m0(recs);
  return 0;
}

static thread_local SrcMap* active;
void srcmap_push(SrcMap* m) {
  if (!m) return;
  m->up = active;
  active = m;
}
void srcmap_pop(SrcMap* m) {
  if (m && active == m) active = m->up;
}
const SrcMap* srcmap_active() { return active; }

// byte o of the form of record r: in a clause, that clause (its own byte when the clause is
// written as the user wrote it); elsewhere the query's keyword
static uint32_t inform(const SrcMap* m, uint32_t r, int64_t o, bool* exact) {
  const QRec& q = m->q[r];
  for (uint32_t k = 0; k < q.np; k++) {
    const QPiece& p = q.p[k];
    if (p.os < 0 || o < p.os || o >= p.oe) continue;
    int64_t g = 0;
    for (uint32_t i = 0; i < m->nq; i++) {
      const QRec& c = m->q[i];
      if (c.up != (int32_t)r || c.upp != (int32_t)k) continue;
      if (o >= c.os && o < c.oe) return inform(m, i, o, exact);
      if (c.oe <= o) g += (int64_t)(c.ie - c.is) - (c.oe - c.os);
    }
    if (p.verb) { *exact = true; return (uint32_t)(p.is + (o - p.os) + g); }
    *exact = false;
    return p.is;
  }
  *exact = false;
  return q.is;
}

bool srcmap_at(const SrcMap* m, const char* p, uint32_t* off, bool* exact) {
  if (!m || p < m->out || p > m->out + m->outl) return false;
  int64_t o = p - m->out;
  // the last form that starts at or before o
  uint32_t lo = 0, hi = m->nt;
  while (lo < hi) {
    uint32_t md = (lo + hi) / 2;
    if (m->q[m->top[md]].os <= o) lo = md + 1;
    else hi = md;
  }
  if (lo && o < m->q[m->top[lo - 1]].oe) {
    *off = inform(m, m->top[lo - 1], o, exact);
    return true;
  }
  *exact = true;
  *off = (uint32_t)(o + (lo ? m->cum[lo - 1] : 0));
  return true;
}

const char* srcmap_find(const SrcMap* m, const char* p, size_t n) {
  if (!m || p < m->out || p + n > m->out + m->outl || !n) return 0;
  int64_t o = p - m->out;
  // the narrowest clause of any form around o
  const QPiece* best = 0;
  for (uint32_t i = 0; i < m->nq; i++)
    for (uint32_t k = 0; k < m->q[i].np; k++) {
      const QPiece& c = m->q[i].p[k];
      if (c.os >= 0 && o >= c.os && o < c.oe && (!best || c.oe - c.os < best->oe - best->os)) best = &c;
    }
  if (!best || best->ie - best->is < n) return 0;
  const void* f = memmem(m->in + best->is, best->ie - best->is, p, n);
  return (const char*)f;
}

// ---- the queries of compiled texts: a process-wide table (a lambda outlives its thread) ----
struct QNote { K text; uint32_t nq; QRec* q; };
static pthread_mutex_t qn_mx = PTHREAD_MUTEX_INITIALIZER;
static QNote* qn;
static uint32_t nqn, cqn, qlive;

static void note_free(QNote& e) {
  for (uint32_t i = 0; i < e.nq; i++) free(e.q[i].p);
  free(e.q);
  m0(e.text);
}

// drop the entries whose text nothing else holds any more (under qn_mx)
static void qprune() {
  uint32_t w = 0;
  for (uint32_t i = 0; i < nqn; i++) {
    if (rcnt(qn[i].text) == 1) note_free(qn[i]);
    else qn[w++] = qn[i];
  }
  nqn = qlive = w;
}

void srcmap_note(K text, uint32_t at) {
  const SrcMap* m = active;
  if (!m || !text || isimm(text) || tp(text) != T_CHAR) return;
  uint64_t end = (uint64_t)at + nn(text);
  uint32_t n = 0;
  for (uint32_t i = 0; i < m->nq; i++) n += m->q[i].is >= at && m->q[i].ie <= end;
  if (!n) return;
  QRec* q = (QRec*)calloc(n, sizeof *q);
  if (!q) return;
  uint32_t k = 0;
  for (uint32_t i = 0; i < m->nq && k < n; i++) {
    const QRec& a = m->q[i];
    if (a.is < at || a.ie > end) continue;
    QRec& b = q[k++];
    b = QRec{a.is - at, a.ie - at, a.ke - at, -1, -1, 0, 0, -1, -1};
    b.p = a.np ? (QPiece*)malloc(a.np * sizeof(QPiece)) : 0;
    if (!b.p) continue;
    b.np = a.np;
    for (uint32_t j = 0; j < a.np; j++) {
      b.p[j] = a.p[j];
      b.p[j].is -= at, b.p[j].ie -= at;
    }
  }
  pthread_mutex_lock(&qn_mx);
  if (nqn >= 2 * qlive + 64) qprune();  // amortised: the table stays near the live texts
  if (nqn == cqn) {
    uint32_t c = cqn ? cqn * 2 : 64;
    QNote* e = (QNote*)realloc(qn, c * sizeof *qn);
    if (e) qn = e, cqn = c;
  }
  if (nqn < cqn) qn[nqn++] = QNote{mR(text), k, q};
  else {
    for (uint32_t i = 0; i < k; i++) free(q[i].p);
    free(q);
  }
  pthread_mutex_unlock(&qn_mx);
}

void srcmap_unnote(K text) {
  pthread_mutex_lock(&qn_mx);
  for (uint32_t i = nqn; i-- > 0;)
    if (qn[i].text == text) {
      note_free(qn[i]);
      qn[i] = qn[--nqn];
      if (qlive > nqn) qlive = nqn;
    }
  pthread_mutex_unlock(&qn_mx);
}


// ---- clause marks -----------------------------------------------------------------------------
// one query running on this thread: the VM depth of qfsel or qfupd, its clause trees (held, to
// be compared with the tree being evaluated), the clause evaluated last, how many queries
// started inside that clause, and which of its parent's it is
struct QMark {
  uint32_t depth;
  K c, b, a;
  uint8_t kind;
  uint32_t idx;
  uint32_t nch, ord;
};
enum { QM_MAX = 64 };
static thread_local QMark qm[QM_MAX];
static thread_local uint32_t nqm, qover;  // marks; pushes beyond QM_MAX not kept

static void qrel(QMark& e) { m0(e.c), m0(e.b), m0(e.a); }
// marks at depth d or deeper belong to calls that have returned or failed
static void qdrop(uint32_t d) {
  while (nqm && qm[nqm - 1].depth >= d) qrel(qm[--nqm]);
}
void srcmap_marks_clear() {
  qdrop(0);
  qover = 0;
}

// the clause whose tree t is, by identity: a where constraint, a by or a result column
static bool qfind(const QMark& e, K t, uint8_t* kind, uint32_t* idx) {
  K c = e.c, b = e.b, a = e.a;
  if (c && !isimm(c) && tp(c) == T_LIST)
    for (uint32_t i = 0; i < nn(c); i++)
      if (pK(c)[i] == t) return *kind = 2, *idx = i, true;
  if (b && !isimm(b) && tp(b) == T_DICT && tp(pK(b)[1]) == T_LIST)
    for (uint32_t i = 0; i < nn(pK(b)[1]); i++)
      if (pK(pK(b)[1])[i] == t) return *kind = 1, *idx = i, true;
  if (a && !isimm(a) && tp(a) == T_DICT) {
    if (tp(pK(a)[1]) == T_LIST)
      for (uint32_t i = 0; i < nn(pK(a)[1]); i++)
        if (pK(pK(a)[1])[i] == t) return *kind = 0, *idx = i, true;
  } else if (a == t && !isimm(t)) {
    return *kind = 0, *idx = 0, true;
  }
  return false;
}

K qcmT(K x) {
  if (isimm(x) || tp(x) != T_LIST || nn(x) < 2 || tp(pK(x)[0]) != T_IA) return et(x);
  int op = ip(pK(x)[0]);
  uint32_t d = vm_depth();
  K r = NIL;
  if (op == 0 && nn(x) == 5) {
    qdrop(d);
    uint32_t ord = 0;
    if (nqm && !qover) ord = qm[nqm - 1].nch++;
    if (nqm < QM_MAX) qm[nqm++] = QMark{d, mR(pK(x)[1]), mR(pK(x)[2]), mR(pK(x)[3]), 3, 0, 0, ord};
    else qover++;
  } else if (op == 1 && nn(x) == 2) {
    qdrop(d);
    uint8_t kind;
    uint32_t idx;
    K t = pK(x)[1];  // the tree, enlisted
    if (nqm && !isimm(t) && tp(t) == T_LIST && nn(t) == 1 && qfind(qm[nqm - 1], pK(t)[0], &kind, &idx)) {
      QMark& e = qm[nqm - 1];
      e.kind = kind, e.idx = idx, e.nch = 0;
    }
  } else if (op == 2 && nn(x) == 2) {
    if (qover) qover--;
    else qdrop(d);
  } else if (op == 3 && nn(x) == 2) {
    if (pending) m0(pending);
    pending = mR(pK(x)[1]);
  } else {
    return et(x);
  }
  m0(x);
  return r;
}

// ---- the clause that failed -----------------------------------------------------------------
static bool identb(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// the unset name of the error (an error named by a name that no error has), when it is written
// in [s, e) of src (outside strings and symbols): narrows the span to it
static void narrow(const char* src, size_t* s, size_t* e) {
  const char* t = err_ptr();
  size_t n = err_len(), k = 1;
  while (k < n && t[k] != '\n') k++;
  if (n < 2 || t[0] != '\'' || k < 2 || k - 1 > ENAME_MAX) return;
  const char* nm = t + 1;
  size_t nl = k - 1;
  char b[ENAME_MAX + 1];
  memcpy(b, nm, nl);
  b[nl] = 0;
  if (!kerr.unset && (edlook(b) || !strcmp(b, "stop") || !strcmp(b, "insert") || !strcmp(b, "mismatch")))
    return;
  bool str = false;
  for (size_t i = *s; i + nl <= *e; i++) {
    char c = src[i];
    if (c == '"') str = !str;
    if (str) continue;
    if (c == '`') {
      while (i + 1 < *e && identb((uint8_t)src[i + 1])) i++;
      continue;
    }
    if ((i == *s || !identb((uint8_t)src[i - 1])) && !memcmp(src + i, nm, nl) &&
        (i + nl == *e || !identb((uint8_t)src[i + nl]))) {
      *s = i, *e = i + nl;
      return;
    }
  }
}

bool srcmap_span(const char* src, size_t len, size_t off, uint32_t depth, size_t* s, size_t* e) {
  // the marks of the queries that ran below this frame, outermost first
  uint32_t lo = nqm;
  while (lo && qm[lo - 1].depth > depth) lo--;
  if (lo == nqm) return false;
  QMark mk[QM_MAX];
  uint32_t nm = nqm - lo;
  memcpy(mk, qm + lo, nm * sizeof *mk);
  nqm = lo;
  for (uint32_t i = 0; i < nm; i++) qrel(mk[i]);  // only their clauses are read below
  if (!src) return false;
  pthread_mutex_lock(&qn_mx);
  const QNote* t = 0;
  for (uint32_t i = 0; i < nqn && !t; i++)
    if (pC(qn[i].text) == src) t = &qn[i];
  const QRec* q = 0;
  for (uint32_t i = 0; t && i < t->nq && !q; i++)
    if (t->q[i].is == off && t->q[i].ie <= len) q = &t->q[i];
  bool hit = false;
  for (uint32_t k = 0; q && k < nm; k++) {
    const QPiece* p = 0;
    for (uint32_t j = 0; j < q->np && !p; j++)
      if (q->p[j].kind == mk[k].kind && q->p[j].idx == mk[k].idx) p = &q->p[j];
    if (!p) break;
    *s = p->is, *e = p->ie, hit = true;
    // a query written in this clause started the marks above: the one of them it was
    const QRec* nx = 0;
    uint32_t ord = k + 1 < nm ? mk[k + 1].ord : 0, seen = 0;
    for (uint32_t i = 0; k + 1 < nm && i < t->nq && !nx; i++) {
      const QRec& c = t->q[i];
      if (&c == q || c.is < p->is || c.ie > p->ie) continue;
      bool inner = false;  // a query inside another query of this clause is not written in it
      for (uint32_t j = 0; j < t->nq && !inner; j++)
        inner = &t->q[j] != &c && &t->q[j] != q && t->q[j].is >= p->is && t->q[j].ie <= p->ie &&
                t->q[j].is <= c.is && c.ie <= t->q[j].ie && (t->q[j].is != c.is || t->q[j].ie != c.ie);
      if (!inner && seen++ == ord) nx = &c;
    }
    q = nx;
  }
  pthread_mutex_unlock(&qn_mx);
  if (hit) narrow(src, s, e);
  return hit;
}

void srcmap_roots(void (*fn)(K, int), int d) {
  pthread_mutex_lock(&qn_mx);
  for (uint32_t i = 0; i < nqn; i++) fn(qn[i].text, d);
  pthread_mutex_unlock(&qn_mx);
  if (pending) fn(pending, d);
  for (uint32_t i = 0; i < nqm; i++) fn(qm[i].c, d), fn(qm[i].b, d), fn(qm[i].a, d);
}

K srcmap_evn(const char* text, size_t n, K rw, K recs, int print) {
  if (!rw || isimm(rw) || tp(rw) != T_CHAR) {
    if (recs) m0(recs);
    return evn(text, text + n, print);
  }
  uint32_t m = nn(rw);
  K z = an(m + 1, T_CHAR);
  memcpy(pC(z), pC(rw), m);
  pC(z)[m] = 0;
  SrcMap* sm = srcmap_new(text, n, pC(z), m, recs);
  srcmap_push(sm);
  K r = evn(pC(z), pC(z) + m, print);
  srcmap_pop(sm);
  srcmap_free(sm);
  m0(z);
  return r;
}
