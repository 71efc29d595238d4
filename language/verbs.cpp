// verbs.cpp: the verb tables v1 v2 v8 and the named-builtin table sym1, each made from one row
// per verb or builtin, and the dispatch of a builtin name applied to a value.
#include "language/verbs.h"
#include "include/korvi_hooks.h"
#include "runtime/hooks.h"
#include "language/apply.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "lists/find.h"
#include "runtime/text.h"
#include "lists/lists.h"
#include "language/nyi.h"
#include "runtime/srcmap.h"

// X(number, glyph, monad, monad title, dyad, dyad title, n-adic)
#define KORVI_VERBS(X)                                                   \
  X(0, ":", sam, "Identity", dex, "Right", no8)                          \
  X(1, "+", flp, "Flip", add, "Add", no8)                                \
  X(2, "-", neg, "Negate", sub, "Subtract", no8)                         \
  X(3, "*", fir, "First", mul, "Multiply", no8)                          \
  X(4, "%", sqr, "Sqrt", dvd, "Divide", no8)                             \
  X(5, "!", til, "Til/Enumerate", exc, "Dict/Mod", bng)                  \
  X(6, "&", whr, "Where", mnu, "Min/And", no8)                           \
  X(7, "|", rev, "Reverse", mxu, "Max/Or", no8)                          \
  X(8, "<", asc, "Ascend", ltu, "Less Than", no8)                        \
  X(9, ">", dsc, "Descend", gtu, "Greater Than", no8)                    \
  X(10, "=", grp, "Group", eql, "Equal", no8)                            \
  X(11, "~", not_, "Not", mtc, "Match", no8)                             \
  X(12, ",", enl, "Enlist", cat, "Concat", no8)                          \
  X(13, "^", nul, "Is-Null", crt, "Fill", no8)                           \
  X(14, "#", len, "Count", hsh, "Take/Reshape", no8)                     \
  X(15, "_", flr, "Floor", und, "Drop/Cut", no8)                         \
  X(16, "$", str, "String", dlr, "Cast/Cond", no8)                       \
  X(17, "?", unq, "Distinct", que, "Find/Roll", ins)                     \
  X(18, "@", typ, "Type", _1, "Apply", a8q)                              \
  X(19, ".", val, "Value/Eval", dot, "Apply/Eval", d8)                   \
  X(20, "0:", u0c, "Unicode-0", v0c, "io0", no8)                         \
  X(21, "1:", u1c, "Unicode-1", v1c, "io1", no8)                         \
  X(22, "2:", u2c, "Unicode-2", v2c, "io2", no8)                         \
  X(23, "3:", las, "Last", dex, "io3", no8)                              \
  X(24, "4:", imn, "Min-Index", dex, "io4", no8)                         \
  X(25, "5:", imx, "Max-Index", dex, "List", no8)                        \
  X(26, "", out, "Identity/Out", dex, "Block", no8)                      \
  X(27, "", srtC, "", cmprC, "", fredC)                                  \
  X(28, "", srtdC, "", no2, "", fmaC)                                    \
  X(29, "", en, "", no2, "", fmsC)                                       \
  X(30, "", en, "", ins2, "", ins8)                                      \
  X(31, "", en, "", ech2, "", ech8)

// Each VROW macro picks one column of a verb row and drops the rest, the number n included. A
// row's position in KORVI_VERBS therefore decides its index, and the written number must agree
// with that position.
#define VROW_1(n, g, m, tm, d, td, v) m,
#define VROW_2(n, g, m, tm, d, td, v) d,
#define VROW_8(n, g, m, tm, d, td, v) v,
// The text row keeps the glyph and the two titles only; the n-adic column has no title to keep.
#define VROW_T(n, g, m, tm, d, td, v) {g, tm, td},
// The four tables expand the same list, so one index selects the same verb in each: index 5 gives
// til here, exc in v2, bng in v8 and the glyph "!" in vrow. A 33rd row would not compile, but a
// missing one would silently leave a null entry at the end.
const V1 v1[32] = {KORVI_VERBS(VROW_1)};
// p2 indexes this table directly with the low 32 bits of a verb value, so reordering rows would
// change which function existing verb values call.
const V2 v2[32] = {KORVI_VERBS(VROW_2)};
// Rows without an n-adic function of their own hold no8 rather than null, so a verb number below
// 32 can be called through this table without a null check.
const V8 v8[32] = {KORVI_VERBS(VROW_8)};
const VerbRow vrow[32] = {KORVI_VERBS(VROW_T)};

// X(slot, name, function): the 104 searched names, then those found by name after them
#define KORVI_BUILTINS(X)                                                                    \
  X(0, "k", kst) X(1, "j", js1) X(2, "p", qp) X(3, "t", qt) X(4, "x", frk) X(5, "hex", hex)   \
  X(6, "err", err) X(7, "argv", qa) X(8, "env", qe) X(9, "dlt", dltC) X(10, "js", qjs)       \
  X(11, "pri", qpri) X(12, "prng", prng) X(13, "sin", ksin) X(14, "cos", kcos)               \
  X(15, "exp", kexp) X(16, "ln", klog) X(17, "fb", qfb) X(18, "sa", qsa) X(19, "ua", qua)    \
  X(20, "pa", qpa) X(21, "ga", qga) X(22, "at", qat) X(23, "pe", peachC) X(24, "ema", emaC)  \
  X(25, "wj", wjc) X(26, "mkd", mkdt) X(27, "mkt", mktm) X(28, "mkp", mknp)                  \
  X(29, "plt", plotC) X(30, "cdl", candleC) X(31, "aex", arrowExport)                        \
  X(32, "aim", arrowImport) X(33, "bi", binfo) X(34, "aj", ajc) X(35, "arn", arnT)          \
  X(36, "dgn", dgnT) X(37, "simd", simdT) X(38, "vmd", vmdT) X(39, "para", parT)             \
  X(40, "csvr", csvrT) X(41, "csv0", csv0T) X(42, "csvx", csvxT) X(43, "astt", astT)         \
  X(44, "diag", qdiag) X(45, "ajs", ajsC) X(46, "wjb", wjbC) X(47, "mw", mwC)                \
  X(48, "xs", xsC) X(49, "srt", qsrt) X(50, "rdl", rdlC) X(51, "sbb", sbbC)                  \
  X(52, "sbt", sbtC) X(53, "wsm", wsmC) X(54, "memb", membC) X(55, "gagg", gaggT)            \
  X(56, "sumn", sumnT) X(57, "ejx", ejxC) X(58, "cvm", cvmC) X(59, "prn", prnT)              \
  X(60, "hnl", hnlT) X(61, "abs", kabs) X(62, "wcol", wcolT) X(63, "rcol", rcolT)            \
  X(64, "fsz", fszT) X(65, "ldir", ldirT) X(66, "wtn", wtnT) X(67, "senc", sencT)            \
  X(68, "hh", hhC) X(69, "mm", mmC) X(70, "sec", secC) X(71, "tjn", tjnC)                    \
  X(72, "exit", qx) X(73, "lk", lkT) X(74, "ins", qins) X(75, "wmul", wmulT)                 \
  X(76, "qmc", qmcT) X(77, "nsd", nsdT) X(78, "ewt", ewtT) X(79, "ech", qech)                \
  X(80, "tan", ktan) X(81, "asin", kasn) X(82, "acos", kacs) X(83, "atan", katn)             \
  X(84, "qst", qstT) X(85, "md5", md5T) X(86, "qes", qesT) X(87, "qeg", qegT)                \
  X(88, "rnd", rndT) X(89, "minv", minvT) X(90, "mku", mkmn) X(91, "mkv", mksc)              \
  X(92, "mkm", mkmo) X(93, "mkn", mksp) X(94, "dmo", dmoC) X(95, "mod", modC)                \
  X(96, "fdv", fdvC) X(97, "qho", qhopen) X(98, "qhc", qhclose) X(99, "qlog", qlog0)         \
  X(100, "ser", ser8) X(101, "des", des9) X(102, "tzo", qtzo) X(103, "wcq", wcolqT)          \
  X(104, "trv", qtrv) X(105, "hdel", qhdel) X(106, "exit", qx)          \
  X(107, "qcm", qcmT) X(108, "rcn", rcnT) X(109, "gkey", gkeyC)    \
  X(110, "tbar", tbarC) X(111, "pagg", paggC) X(112, "gtop", gtopC) X(113, "gkag", gkagC)      \
  X(114, "ljm", ljmC) X(115, "rch", rchT)  \
  X(116, "agl", aglC) X(117, "fkey", fkeyC) X(118, "mav", mavC) X(119, "mfl", mflC) X(120, "xsr", xsrT)   \
  X(121, "nrw", nrwT) X(122, "agth", agthT) X(123, "gdc", gdcC)

// "exit" is answered by slot 72 only: slot 106 keeps the name's place in the table and serves
// the same function, so the name can never reach two behaviours.
#define BROW_S(i, nm, f) pk4(nm),
#define BROW_F(i, nm, f) f,
// As in the verb tables, the slot number i is dropped here, so a builtin inserted mid-list shifts
// the slots of all that follow it.
#define BROW_N(i, nm, f) nm,
// Three parallel arrays share one slot number: packed ids, functions and names. Each ends with an
// extra entry after the last builtin, where the function is ed.
alignas(16) const Sym1 sym1 = {
    {KORVI_BUILTINS(BROW_S) 0},
    {KORVI_BUILTINS(BROW_F) ed},
    {KORVI_BUILTINS(BROW_N) ""},
};

// Turns a packed name into its slot by a vector scan of the first SYM1_SEARCH ids, then a scalar
// scan of the rest. The lowest matching slot wins, which is why "exit" gives 72 and not 106.
int sym1_slot(int32_t id) {
  // four packed ids per step over the 4-aligned search table; names longer than 4 bytes have
  // pooled (negative) ids and never match
  typedef int32_t v4 __attribute__((vector_size(16)));
  v4 key = {id, id, id, id};
  // SYM1_SEARCH must be a multiple of 4: the division would drop a remainder, and the scalar loop
  // starts too late to cover it. With 104 ids there are 26 steps, the last over slots 100 to 103.
  for (int g = 0; g < SYM1_SEARCH / 4; g++) {
    v4 t;
    memcpy(&t, sym1.s + 4 * g, 16);
    // Each lane becomes all ones where the ids are equal and zero elsewhere.
    v4 eq = t == key;
    // The 16-byte mask is read as two 64-bit halves, so a single OR tells whether any of the four
    // lanes matched.
    uint64_t lo, hi;
    memcpy(&lo, &eq, 8);
    memcpy(&hi, (char*)&eq + 8, 8);
    if (lo | hi) {
      // The mask says only that a match exists, so the group's ids are compared again to find the
      // lane. For "cos", group 3 matches and j = 2 gives slot 14.
      for (int j = 0; j < 4; j++)
        if (sym1.s[4 * g + j] == id) return 4 * g + j;
    }
  }
  // Names from slot 104 on, such as "trv", are reached only after the whole vector scan has
  // missed.
  for (int j = SYM1_SEARCH; j < SYM1_N; j++)
    if (sym1.s[j] == id) return j;
  // The caller indexes the function array with this result unchecked, so SYM1_UNKNOWN must itself
  // be a slot holding a callable function.
  return SYM1_UNKNOWN;
}

// registered extension verbs come before the builtins and override one of the same name
K Sym1::operator()(int32_t id, K x) const {
  // With no extension registered, the lookup by id is skipped and the builtin is called directly.
  if (ko_ext_verb_count()) {
    int hit;
    // A hit is reported apart from the result because 0 is also how a failed call returns; testing
    // r alone would run the builtin after an extension's error. On a miss x must be left
    // unconsumed, since the builtin receives it next.
    K r = ext_verb_call(id, x, &hit);
    if (hit) return r;
  }
  return arr[sym1_slot(id)](x);
}
