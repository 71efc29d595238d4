// lex.cpp: the scanner: character classes, identifiers and dotted names, symbols, strings,
// hex bytes, integer, boolean and float literals and their vectors, and the minus rule.
#include "language/lex.h"
#include "language/parse.h"
#include "interchange/numscan.h"
#include "arith/cast.h"

Scan sc;
const char vc[] = ":+-*%!&|<>=~,^#_$?@.0123456";

int vglyph(int c) {
  // Of the glyphs in vc only the first 20 are searched, so "+" gives 1 and "." gives 19, while the
  // digits stored after it are no glyphs and give -1.
  if (!c) return -1;
  for (int i = 0; i < 20; i++) if (vc[i] == c) return i;
  return -1;
}

const char* pID(const char* s) {
  // A byte of 0xd0 or 0xd1 starts a two-byte letter whose second byte is not an identifier byte
  // itself, so both are stepped over together. Without a continuation byte only one is skipped,
  // which keeps the scan from jumping past the terminating zero.
  while (isidc((unsigned char)*s)) {
    if ((*s & 0x80) && ((unsigned char)s[1] & 0xc0) == 0x80) s += 2;
    else s++;
  }
  return s;
}

bool negok(const char* p) {
  if (p[0] != '-' || !isdig_(p[1])) return false;
  // The ppe test is needed because the byte before is then "]", which normally ends an operand: in
  // "{[a]-1}" the minus belongs to the number. Otherwise the byte before decides, so "a-1"
  // subtracts and "a -1" holds the literal -1.
  return p == sc.t0 || p == sc.s0 || p == sc.ppe || !isopend(before(p));
}

K vapp(K v, const void* items, uint32_t n) {
  if (!n) return v;
  uint32_t o = nn(v);
  int t = tp(v);
  // The vector may come back as a different one, so callers must keep the result. The items must
  // already have the width of v's type, since they are copied as raw bytes behind the first o
  // items.
  v = aa(o + n, v);
  memcpy(pG(v) + vbytes(t, o), items, vbytes(t, n));
  return v;
}

// ---- names --------------------------------------------------------------------------------
K ps() {
  const char* b = sc.s;
  sc.s = pID(b);
  return aCn(b, (size_t)(sc.s - b));
}

K pP() {
  int32_t ids[8];
  int n = 0;
  for (;;) {
    const char* b = sc.s;
    if (n == 8) return ez0();  // a ninth part: the cursor stands on it
    const char* e = pID(b);
    ids[n++] = usn(b, (size_t)(e - b));
    sc.s = e;
    // The dot is consumed only when a name can start after it, so "a.b.1" gives the parts a and b
    // and leaves the cursor on ".1".
    if (sc.s[0] == '.' && isid0((unsigned char)sc.s[1])) { sc.s++; continue; }
    break;
  }
  K r = an((uint32_t)n, T_SYM);
  memcpy(pI(r), ids, 4 * (size_t)n);
  return r;
}

// one UTF-8 character (lead byte and continuation bytes) and a directly following ":"
static const char* utf8end(const char* p) {
  p++;
  while (((unsigned char)*p & 0xc0) == 0x80) p++;
  if (*p == ':') p++;
  return p;
}

K lutf8() {
  const char* b = sc.s;
  sc.s = utf8end(b);
  K r = an(1, T_SYM);
  pI(r)[0] = usn(b, (size_t)(sc.s - b));
  return r;
}

// ---- strings ------------------------------------------------------------------------------
K pC() {
  const char* p = sc.s + 1;
  K r = an(0, T_CHAR);
  // Characters collect here and are appended in blocks of 512, so r does not grow once per
  // character.
  char buf[512];
  uint32_t n = 0;
  for (;;) {
    char c = *p;
    if (!c) { m0(r); sc.s = p; return ep0(); }
    if (c == '"') { p++; break; }
    if (c == '\\') {
      c = p[1];
      if (!c) { m0(r); sc.s = p + 1; return ep0(); }
      c = c == '0' ? 0 : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
      p += 2;
    } else p++;
    buf[n++] = c;
    if (n == sizeof buf) r = vapp(r, buf, n), n = 0;
  }
  r = vapp(r, buf, n);
  sc.s = p;
  return r;
}

// ---- symbols and parameter lists ----------------------------------------------------------
static bool pathc(int c) {
  return isalpha_(c) || isdig_(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

// one symbol after a backquote; 0 with the error raised (an unterminated string)
static bool sym1(int32_t* id) {
  const char* b = sc.s;
  unsigned char c = (unsigned char)*b;
  if (c == '"') {
    K t = pC();
    if (!t) return false;
    *id = usn(pC(t), nn(t));
    m0(t);
    return true;
  }
  const char* e = b;
  // Dots followed by an identifier byte stay inside the symbol, so `a.b is one name here, whereas
  // pP splits it into parts. If no branch matches, e stays at b and a lone backquote yields the
  // empty symbol.
  if (isidc(c) || (c == '.' && isidc((unsigned char)b[1]))) {
    if (*e != '.') e = pID(e);
    while (e[0] == '.' && isidc((unsigned char)e[1])) e = pID(e + 1);
  } else if (c == ':') {
    e++;
    while (pathc((unsigned char)*e)) e++;
  } else if (c & 0x80) {
    e = utf8end(e);
  }
  *id = usn(b, (size_t)(e - b));
  sc.s = e;
  return true;
}

K pSw(int sep, int skipblanks) {
  int32_t buf[256];
  uint32_t n = 0;
  K r = an(0, T_SYM);
  if (sep == '`') {
    while (*sc.s == '`') {
      sc.s++;
      int32_t id;
      if (!sym1(&id)) { m0(r); return 0; }
      buf[n++] = id;
      if (n == 256) r = vapp(r, buf, n), n = 0;
      // Blanks are skipped only when another backquote follows them: "`a `b" is one list of two,
      // but in "`a + 1" the cursor stays right after the a.
      const char* q = sc.s;
      while (isblank_((unsigned char)*q)) q++;
      if (*q == '`') sc.s = q;
    }
  } else {  // parameter names: words separated by sep, up to (not including) "]"
    for (;;) {
      if (skipblanks) while (isblank_((unsigned char)*sc.s) || *sc.s == '\n') sc.s++;
      const char* b = sc.s;
      // A missing name is stored as an empty symbol, so "[]" gives one empty name and "[a;;b]"
      // gives three names.
      sc.s = isid0((unsigned char)*b) ? pID(b) : b;
      buf[n++] = usn(b, (size_t)(sc.s - b));
      if (n == 256) r = vapp(r, buf, n), n = 0;
      if (skipblanks) while (isblank_((unsigned char)*sc.s) || *sc.s == '\n') sc.s++;
      if (*sc.s != sep) break;
      sc.s++;
    }
  }
  return vapp(r, buf, n);
}

// ---- hex bytes ----------------------------------------------------------------------------
static int hexv(int c) {
  if (isdig_(c)) return c - '0';
  c |= 32;
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

K lhex() {
  const char* b = sc.s + 2;
  // The scan takes all letters and digits, not just hex ones, so "0x1g" fails on the g instead of
  // ending early as a shorter literal.
  const char* e = b;
  while (isalpha_((unsigned char)*e) || isdig_(*e)) e++;
  size_t n = (size_t)(e - b);
  if (n & 1) return el0();  // the cursor stays on the literal
  for (const char* p = b; p < e; p++)
    if (hexv((unsigned char)*p) < 0) { sc.s = p; return ed0(); }
  sc.s = e;
  // Two digits make an atom, as 0x4a gives 4*16+10 = 74; any other even count makes a vector,
  // which is empty for a bare "0x".
  if (n == 2) return ac(hexv(b[0]) << 4 | hexv(b[1]));
  K r = an((uint32_t)(n / 2), T_CHAR);
  for (size_t i = 0; i < n / 2; i++) pG(r)[i] = (uint8_t)(hexv(b[2 * i]) << 4 | hexv(b[2 * i + 1]));
  return r;
}

// ---- integers -----------------------------------------------------------------------------
static const char JMAXT[] = "9223372036854775807";

int64_t plN(const char** cur) {
  const char* p = *cur;
  bool neg = *p == '-';
  if (neg) p++;
  const char* z = p;
  while (*p == '0') p++;
  // Leading zeros are not counted in nd, so the digit count alone settles the range except at 19
  // digits. There both texts have equal length, and comparing bytes is the same as comparing
  // numbers. On overflow the result is 0 and the cursor still passes the digits.
  const char* ds = p;
  while (isdig_(*p)) p++;
  size_t nd = (size_t)(p - ds);
  int64_t r = 0;
  if (nd >= 20 || (nd == 19 && memcmp(ds, JMAXT, 19) > 0)) sc.ovf = 1;
  else if (nd) {
    uint64_t v = 0;
    for (const char* q = ds; q < p; q++) v = v * 10 + (uint64_t)(*q - '0');
    // The negation is done unsigned. W and N below count only after digits that are all zero, as
    // in 0W and 0N, and a minus changes W but not N.
    r = neg ? (int64_t)(0 - v) : (int64_t)v;
  } else if (p > z && *p == 'W') p++, r = neg ? -WJ : WJ;
  else if (p > z && *p == 'N') p++, r = NJ;
  // A width letter is swallowed without changing the value, but only at the end of a word: "5j"
  // reads as 5, while "5in" leaves the cursor on the i.
  if ((*p == 'h' || *p == 'i' || *p == 'j') && !isidc((unsigned char)p[1])) p++;
  *cur = p;
  return r;
}

// ---- floats -------------------------------------------------------------------------------
static inline uint64_t d2b(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }

uint64_t pfs(const char* t, const char* e, uint64_t m, int64_t q, uint64_t sign, int nsig) {
  double d;
  // From 20 significant digits on, m holds only the first 19, so the text from t to e is read
  // again when csv_span gives no answer. The sign is added as a bit because t starts after the
  // minus.
  if (nsig >= 20) {
    if (!csv_span(m, q, &d)) d = csv_float(t, e);
  } else d = csv_elf(m, q);
  return d2b(d) | sign;
}

uint64_t pf(const char** cur) {
  const char* p = *cur;
  uint64_t sign = 0;
  if (*p == '-') sign = 1ull << 63, p++;
  const char* t = p;
  uint64_t m = 0;
  int nd = 0, nsig = 0;
  int64_t ex = 0;
  for (; isdig_(*p); p++) {
    if (!nsig && *p == '0') continue;
    nsig++;
    // Nineteen decimal digits fit in 64 bits unsigned. Further digits before the point are dropped
    // and each raises the exponent by one instead.
    if (nd < 19) m = m * 10 + (uint64_t)(*p - '0'), nd++;
    else ex++;
  }
  if (p == t && !(p[0] == '.' && isdig_(p[1]))) return NF_BITS;  // no literal: cursor unmoved
  uint64_t r;
  if (*p == 'N' && !m) { p++; r = NF_BITS; goto fsuf; }
  // Digits before n become the low 51 bits of the null, which is why this reader returns bits and
  // not a double.
  if (*p == 'n') { p++; r = NF_BITS | (m & 0x7ffffffffffffull) | sign; goto fsuf; }
  if (*p == 'w') { p++; r = 0x7ff0000000000000ull | sign; goto fsuf; }
  if (*p == '.') {
    for (p++; isdig_(*p); p++) {
      // Zeros between the point and the first significant digit only lower the exponent: 0.005
      // ends with m = 5 and ex = -3.
      if (!nsig && *p == '0') { ex--; continue; }
      nsig++;
      if (nd < 19) m = m * 10 + (uint64_t)(*p - '0'), nd++, ex--;
    }
  }
  if (*p == 'e') {
    p++;
    bool en = *p == '-';
    if (en) p++;
    int64_t x = 0;
    // Digits past the bound are consumed but not added, so a very long exponent cannot overflow x.
    for (; isdig_(*p); p++) if (x < 1000000000000000ll) x = x * 10 + (*p - '0');
    ex += en ? -x : x;
  }
  {
    const char* e = p;
    // A zero keeps its sign. The next case needs a single rounding, since integers up to 2^53 and
    // powers of ten up to 10^22 are exact doubles: 1.25 is computed as 125 / 100.
    if (!m) r = sign;
    else if (nsig < 20 && m <= (1ull << 53) && ex >= -22 && ex <= 22)
      r = d2b(ex >= 0 ? (double)m * csv_p10[ex] : (double)m / csv_p10[-ex]) | sign;
    else r = pfs(t, e, m, ex, sign, nsig);
  }
fsuf:
  if (*p == 'f') p++;
  *cur = p;
  return r;
}

// ---- vectors of numbers -------------------------------------------------------------------
// a run of 0/1 digits directly followed by "b" (or "B" when big) and then no ".", letter or digit
static const char* boolrun(const char* p, bool big) {
  const char* q = p;
  while (*q == '0' || *q == '1') q++;
  if (q == p || !(*q == 'b' || (big && *q == 'B'))) return 0;
  if (q[1] == '.' || isidc((unsigned char)q[1])) return 0;
  return q;
}

static const char* ovfat;  // start of the first integer item that overflowed

// items separated by blanks while the next item starts with a digit or "-" and a digit
static K pV(int t) {
  K r = an(0, t);
  // Both members are 8 bytes wide, so the same buffer and flush serve T_LONG and T_FLOAT.
  union { int64_t j[512]; double f[512]; } buf;
  uint32_t n = 0;
  for (;;) {
    const char* q = boolrun(sc.s, false);
    // A run such as 101b inside a list adds one item per digit, so "2 101b 3" reads as 2 1 0 1 3.
    if (q) {
      for (const char* p = sc.s; p < q; p++) {
        if (t == T_FLOAT) buf.f[n++] = *p - '0'; else buf.j[n++] = *p - '0';
        if (n == 512) r = vapp(r, &buf, n), n = 0;
      }
      sc.s = q + 1;
    } else {
      const char* it = sc.s;
      if (t == T_FLOAT) { uint64_t b = pf(&sc.s); memcpy(&buf.f[n++], &b, 8); }
      else {
        buf.j[n++] = plN(&sc.s);
        // The flag stays set after the first overflow, so only the first such item is recorded; pZ
        // clears both before the run.
        if (sc.ovf && !ovfat) ovfat = it;
      }
      if (n == 512) r = vapp(r, &buf, n), n = 0;
    }
    const char* p = sc.s;
    while (isblank_((unsigned char)*p)) p++;
    // At least one blank must separate items. "1 -2" is a vector of two, "1-2" stops after the 1,
    // and "1 - 2" also stops there, with the cursor before the blank.
    if (p == sc.s || !(isdig_(*p) || (p[0] == '-' && isdig_(p[1])))) break;
    sc.s = p;
  }
  return vapp(r, &buf, n);
}

static K pZ() {
  const char* q = isdig_(*sc.s) ? boolrun(sc.s, true) : 0;
  if (q && *q == 'B') {
    uint32_t n = (uint32_t)(q - sc.s);
    K r = an(n, T_BOOL);
    // The bits are set with |= below, so the bytes must start at zero. The first digit goes to the
    // lowest bit: 101B gives the byte 5.
    memset(pG(r), 0, vbytes(T_BOOL, n));
    for (uint32_t i = 0; i < n; i++) pG(r)[i >> 3] |= (uint8_t)((sc.s[i] & 1) << (i & 7));
    sc.s = q + 1;
    return r;
  }
  if (q) {  // 0/1 digits with "b": 8-bit integer storage of the low bits
    uint32_t n = (uint32_t)(q - sc.s);
    K r = an(n, T_BYTE);
    for (uint32_t i = 0; i < n; i++) pG(r)[i] = (uint8_t)(sc.s[i] & 1);
    sc.s = q + 1;
    return r;
  }
  sc.ovf = 0;
  ovfat = 0;
  K r = pV(T_LONG);
  // One item that overflows discards the whole vector, and the cursor goes back to the start of
  // that item.
  if (sc.ovf) { sc.ovf = 0; sc.s = ovfat; m0(r); return ez0(); }
  return sqzZ(r);
}

static bool floatc(int c) { return c == '.' || c == 'n' || c == 'w' || c == 'e' || c == 'f'; }

static K pF() {
  const char* p = sc.s;
  while (*p == '0' || *p == '1') p++;
  // A word such as 10b5 goes to the integer reader unless a float character turns up later in the
  // same word.
  if (p > sc.s && (*p == 'b' || *p == 'B') && isdig_(p[1])) {
    const char* q = p + 1;
    while (isalpha_((unsigned char)*q) || isdig_(*q) || *q == ':' || *q == '.') {
      if (floatc(*q)) break;
      q++;
    }
    if (!floatc(*q)) return pZ();
  }
  return pV(T_FLOAT);
}

static K terr() {
  int b = sc.tbad;
  sc.tbad = 0;
  return b == 2 ? ez0() : ep0();
}

// a one-item vector becomes its atom
static K atom1(K v) {
  // Vectors of any other length, empty ones included, pass through unchanged.
  if (nn(v) != 1) return v;
  int t = tp(v);
  K r;
  switch (t) {
    case T_BOOL: r = ai(pG(v)[0] & 1); break;
    case T_BYTE: r = ai(pB(v)[0]); break;
    case T_SHORT: r = ai(pH(v)[0]); break;
    case T_INT: r = ai(pI(v)[0]); break;
    case T_LONG: r = aj(pJ(v)[0]); break;
    // The float is moved as its 64 raw bits, so the digits stored in a null survive.
    case T_FLOAT: r = abox(T_FA, pJ(v)[0]); break;
    default: return v;
  }
  m0(v);
  return r;
}

K lnum() {
  const char* st = sc.s;
  sc.tbad = 0;
  // Temporal forms are tried before plain numbers, as they too start with digits. A failed pTng
  // leaves the cursor in place, while the other branch restores it itself.
  if (*st == '-') {
    K t = pTng();
    if (t) return pTvec(t);
    if (sc.tbad) return terr();
  } else {
    K t = pTmv();
    if (t) return t;
    t = pTmp();
    if (t) return pTvec(t);
    if (sc.tbad) return terr();
    sc.s = st;
  }
  // This pass looks ahead without moving sc.s, because one float item makes the whole vector
  // float: "1 2.5 3" must be read by pF from its first item.
  bool fl = false;
  for (const char* p = st;;) {
    const char* q = p;
    if (*q == '-') q++;
    if (!isdig_(*q)) break;
    for (; isalpha_((unsigned char)*q) || isdig_(*q) || *q == ':' || *q == '.'; q++)
      if (floatc(*q)) fl = true;
    if (!isblank_((unsigned char)*q)) break;
    while (isblank_((unsigned char)*q)) q++;
    p = q;
  }
  K v = fl ? pF() : pZ();
  return v ? atom1(v) : 0;
}
