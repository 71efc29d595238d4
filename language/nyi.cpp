// nyi.cpp: the functions of subsystems not built yet, as weak definitions that answer 'nyi (or
// decline, where a caller falls back); each real definition replaces its weak one at link time.
#include "runtime/k.h"
#include "runtime/par.h"
#include "language/apply.h"
#include "language/verbs.h"
#define W __attribute__((weak))

W K asc(K x) { return en(x); }
W K dsc(K x) { return en(x); }
W K grp(K x) { return en(x); }
W K unq(K x) { return en(x); }
W K u0c(K x) { return en(x); }
W K u1c(K x) { return en(x); }
W K u2c(K x) { return en(x); }
W K imn(K x) { return en(x); }
W K imx(K x) { return en(x); }
W K srtC(K x) { return en(x); }
W K srtdC(K x) { return en(x); }
W K js1(K x) { return en(x); }
W K qp(K x) { return en(x); }
W K qt(K x) { return en(x); }
W K frk(K x) { return en(x); }
W K qa(K x) { return en(x); }
W K qe(K x) { return en(x); }
W K dltC(K x) { return en(x); }
W K qjs(K x) { return en(x); }
W K qpri(K x) { return en(x); }
W K prng(K x) { return en(x); }
W K qfb(K x) { return en(x); }
W K qsa(K x) { return en(x); }
W K qua(K x) { return en(x); }
W K qpa(K x) { return en(x); }
W K qga(K x) { return en(x); }
W K qat(K x) { return en(x); }
W K peachC(K x) { return en(x); }
W K emaC(K x) { return en(x); }
W K wjc(K x) { return en(x); }
W K mkdt(K x) { return en(x); }
W K mktm(K x) { return en(x); }
W K mknp(K x) { return en(x); }
W K plotC(K x) { return en(x); }
W K candleC(K x) { return en(x); }
W K arrowExport(K x) { return en(x); }
W K arrowImport(K x) { return en(x); }
W K binfo(K x) { return en(x); }
W K ajc(K x) { return en(x); }
W K arnT(K x) { return en(x); }
W K dgnT(K x) { return en(x); }
W K simdT(K x) { return en(x); }
W K vmdT(K x) { return en(x); }
W K parT(K x) { return en(x); }
W K csvrT(K x) { return en(x); }
W K csv0T(K x) { return en(x); }
W K csvxT(K x) { return en(x); }
W K astT(K x) { return en(x); }
W K ajsC(K x) { return en(x); }
W K wjbC(K x) { return en(x); }
W K mwC(K x) { return en(x); }
W K xsC(K x) { return en(x); }
W K qsrt(K x) { return en(x); }
W K rdlC(K x) { return en(x); }
W K sbbC(K x) { return en(x); }
W K sbtC(K x) { return en(x); }
W K wsmC(K x) { return en(x); }
W K membC(K x) { return en(x); }
W K gaggT(K x) { return en(x); }
W K sumnT(K x) { return en(x); }
W K ejxC(K x) { return en(x); }
W K cvmC(K x) { return en(x); }
W K prnT(K x) { return en(x); }
W K hnlT(K x) { return en(x); }
W K wcolT(K x) { return en(x); }
W K rcolT(K x) { return en(x); }
W K fszT(K x) { return en(x); }
W K ldirT(K x) { return en(x); }
W K wtnT(K x) { return en(x); }
W K sencT(K x) { return en(x); }
W K hhC(K x) { return en(x); }
W K mmC(K x) { return en(x); }
W K secC(K x) { return en(x); }
W K tjnC(K x) { return en(x); }
W K lkT(K x) { return en(x); }
W K wmulT(K x) { return en(x); }
W K qmcT(K x) { return en(x); }
W K nsdT(K x) { return en(x); }
W K ewtT(K x) { return en(x); }
W K qstT(K x) { return en(x); }
W K md5T(K x) { return en(x); }
W K qesT(K x) { return en(x); }
W K qegT(K x) { return en(x); }
W K rndT(K x) { return en(x); }
W K minvT(K x) { return en(x); }
W K mkmn(K x) { return en(x); }
W K mksc(K x) { return en(x); }
W K mkmo(K x) { return en(x); }
W K mksp(K x) { return en(x); }
W K dmoC(K x) { return en(x); }
W K modC(K x) { return en(x); }
W K fdvC(K x) { return en(x); }
W K qhopen(K x) { return en(x); }
W K qhclose(K x) { return en(x); }
W K qlog0(K x) { return en(x); }
W K ser8(K x) { return en(x); }
W K des9(K x) { return en(x); }
W K qtzo(K x) { return en(x); }
W K wcolqT(K x) { return en(x); }
W K qhdel(K x) { return en(x); }
W K hsh(K x, K y) { return en(y); }
W K und(K x, K y) { return en(y); }
W K dlr(K x, K y) { return en(y); }
W K que(K x, K y) { return en(y); }
W K v0c(K x, K y) { return en(y); }
W K v1c(K x, K y) { return en(y); }
W K v2c(K x, K y) { return en(y); }
W K cmprC(K x, K y) { return en(y); }
W K ins2(K x, K y) { return en(y); }
W K bng(K* a, int n) { return en(a[0]); }
W K ins(K* a, int n) { return en(a[0]); }
W K a8(K* a, int n) { return en(a[0]); }
W K fredC(K* a, int n) { return en(a[0]); }
W K fmaC(K* a, int n) { return en(a[0]); }
W K fmsC(K* a, int n) { return en(a[0]); }
W K qins(K x) { m0(x); return av2(30); }
W K qech(K x) { m0(x); return av2(31); }
W K qhap(int32_t h, K x) { return et(x); }  // no handle is open before the IPC code lands
W K d8(K* a, int n) {  // until the amend verbs land: the trap forms of .
  K x = a[0];
  int t = tp(x);
  if (t >= T_LAMBDA && t <= T_EXTERN) return n == 3 ? try_(x, a[1], a[2]) : er(x);
  if (t == T_IA && n == 3 && tp(a[2]) >= T_LAMBDA) return try_(x, a[1], a[2]);
  return en(x);
}
W K ins8(K* a, int n) { return er(a[0]); }

// assignment into part of a variable (amend): 'nyi until it exists
__attribute__((weak)) int ixca(K* slot, K x, K i, K y, int f, int g) { en0(); return 4; }
// the plain update, without the protection against amends that reach the global by name
__attribute__((weak)) int bmh(K* slot, K x, K y, int f) {
  K r = v2[f](x, y);
  if (!r) return 0;
  m0(*slot);
  *slot = r;
  return 1;
}
__attribute__((weak)) void noupd(K* cell) {
  if (*cell) m0(*cell);
  *cell = 0;
  err0("noupdate");
}
__attribute__((weak)) void ixer(int code) {
  if (code == 1) ei0();
  else if (code == 2) el0();
  else if (code == 3) et0();
}
// fused execution declines until it exists
__attribute__((weak)) K fzop(const uint8_t* ops, K* locals, K* consts) { return 0; }

// serialisation behind the system codes -8, -9 and -11 of !
__attribute__((weak)) K qser(K x, int32_t type) { return en0(); }
__attribute__((weak)) K qdes(K x) { return en(x); }
__attribute__((weak)) K qreplay(K x) { return en(x); }
