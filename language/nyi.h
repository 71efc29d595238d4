// nyi.h: declarations of the verb-table and builtin functions that the dispatch tables name and
// the subsystems define (each is K f(K), K f(K, K) or K f(K*, int) as its table slot says).
#pragma once
#include "runtime/k.h"

// monadic verbs
K neg(K x); K sqr(K x); K asc(K x); K dsc(K x); K grp(K x); K not_(K x); K nul(K x);
K flr(K x); K unq(K x); K u0c(K x); K u1c(K x); K u2c(K x); K imn(K x); K imx(K x);
K srtC(K x); K srtdC(K x);
// dyadic verbs
K hsh(K x, K y); K und(K x, K y); K dlr(K x, K y); K que(K x, K y); K v0c(K x, K y);
K v1c(K x, K y); K v2c(K x, K y); K cmprC(K x, K y); K ins2(K x, K y);
// n-adic verbs
K bng(K* a, int n); K ins(K* a, int n); K d8(K* a, int n); K a8(K* a, int n);
K fredC(K* a, int n); K fmaC(K* a, int n); K fmsC(K* a, int n); K ins8(K* a, int n);
// named builtins
K js1(K x); K qp(K x); K qt(K x); K frk(K x); K qa(K x); K qe(K x); K dltC(K x); K qjs(K x);
K qpri(K x); K prng(K x); K ksin(K x); K kcos(K x); K kexp(K x); K klog(K x); K qfb(K x);
K qsa(K x); K qua(K x); K qpa(K x); K qga(K x); K qat(K x); K peachC(K x); K emaC(K x);
K wjc(K x); K mkdt(K x); K mktm(K x); K mknp(K x); K plotC(K x); K candleC(K x);
K arrowExport(K x); K arrowImport(K x); K binfo(K x); K ajc(K x); K arnT(K x); K dgnT(K x);
K simdT(K x); K vmdT(K x); K parT(K x); K csvrT(K x); K csv0T(K x); K csvxT(K x); K astT(K x);
K qdiag(K x); K ajsC(K x); K wjbC(K x); K mwC(K x); K xsC(K x); K qsrt(K x); K rdlC(K x);
K sbbC(K x); K sbtC(K x); K wsmC(K x); K membC(K x); K gaggT(K x); K sumnT(K x); K ejxC(K x); K ljmC(K x);
K cvmC(K x); K prnT(K x); K hnlT(K x); K kabs(K x); K wcolT(K x); K rcolT(K x); K rcnT(K x); K rchT(K x); K fszT(K x);
K ldirT(K x); K wtnT(K x); K sencT(K x); K hhC(K x); K mmC(K x); K secC(K x); K tjnC(K x);
K lkT(K x); K qins(K x); K wmulT(K x); K qmcT(K x); K nsdT(K x); K ewtT(K x); K qech(K x);
K ktan(K x); K kasn(K x); K kacs(K x); K katn(K x); K qstT(K x); K md5T(K x); K qesT(K x);
K qegT(K x); K rndT(K x); K minvT(K x); K mkmn(K x); K mksc(K x); K mkmo(K x); K mksp(K x);
K dmoC(K x); K modC(K x); K fdvC(K x); K qhopen(K x); K qhclose(K x); K qlog0(K x);
K ser8(K x); K des9(K x); K qtzo(K x); K wcolqT(K x); K qhdel(K x); K gkeyC(K x); K tbarC(K x); K paggC(K x);
K gtopC(K x); K gkagC(K x); K aglC(K x); K gdcC(K x); K fkeyC(K x); K mavC(K x); K mflC(K x); K xsrT(K x);
K nrwT(K x);  // an integer vector at its narrowest width (arith/cast.cpp)
K agthT(K x);  // the grouped engines' thresholds, lowered as a test setting (group/agthresh.cpp)
K qx(K x);   // exit (language/trap.cpp)

// handle application for 3 <= |h| <= 4095 (the IPC handle table); consumes x
K qhap(int32_t h, K x);
