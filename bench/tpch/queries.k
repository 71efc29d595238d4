/ TPC-H: the tables read from the CSV files gen.py writes, and the 22 queries, q01 to q22, each
/ a function of no arguments giving the query's answer as a table, in its order and columns.
/ Column names lose their underscores (l_orderkey is lorderkey): `_` is the drop verb.

/ a table from DIR/NAME.csv, its columns renamed; the date columns come as text and are read
tpchread:{[d;n] t:`csvr d,"/",n,".csv"; (`${x@&~x="_"}'$!+t) xcol t}

tpchload:{[d]
  region::tpchread[d;"region"]; nation::tpchread[d;"nation"];
  supplier::tpchread[d;"supplier"]; customer::tpchread[d;"customer"];
  part::tpchread[d;"part"]; partsupp::tpchread[d;"partsupp"];
  orders::update oorderdate:"D"$$oorderdate from tpchread[d;"orders"];
  lineitem::update lshipdate:"D"$$lshipdate, lcommitdate:"D"$$lcommitdate, lreceiptdate:"D"$$lreceiptdate
    from tpchread[d;"lineitem"]; }

/ the nations of a region, and a nation's key
inregion:{[r] exec nnationkey from nation where nregionkey in exec rregionkey from region where rname=r}
nationkey:{[n] exec nnationkey from nation where nname=n}

/ pricing summary report
q01:{
  r:select sumqty:sum lquantity, sumbaseprice:sum lextendedprice,
    sumdiscprice:sum lextendedprice*1-ldiscount, sumcharge:sum lextendedprice*(1-ldiscount)*1+ltax,
    avgqty:avg lquantity, avgprice:avg lextendedprice, avgdisc:avg ldiscount, countorder:count i
    by lreturnflag, llinestatus from lineitem where lshipdate<=1998.12.01-90;
  `lreturnflag`llinestatus xasc 0!r}

/ minimum cost supplier: the European offers of each brass part of size 15 at its lowest cost
q02:{
  n:`snationkey xkey select snationkey:nnationkey, nname from nation where nnationkey in inregion`EUROPE;
  s:`pssuppkey xkey select pssuppkey:ssuppkey, sacctbal, sname, nname, saddress, sphone, scomment from supplier ij n;
  p:`pspartkey xkey select pspartkey:ppartkey, pmfgr from part where psize=15, ptype like "*BRASS";
  ps:(select pspartkey, pssuppkey, pssupplycost from partsupp where pspartkey in exec pspartkey from p) ij s;
  m:select mincost:min pssupplycost by pspartkey from ps;
  r:select sacctbal, sname, nname, ppartkey:pspartkey, pmfgr, saddress, sphone, scomment
    from ((ps lj m) ij p) where pssupplycost=mincost;
  100 sublist `sacctbal xdesc `nname`sname`ppartkey xasc r}

/ shipping priority
q03:{
  c:exec ccustkey from customer where cmktsegment=`BUILDING;
  o:`lorderkey xkey select lorderkey:oorderkey, oorderdate, oshippriority from orders where oorderdate<1995.03.15, ocustkey in c;
  r:select revenue:sum lextendedprice*1-ldiscount by lorderkey, oorderdate, oshippriority
    from (select lorderkey, lextendedprice, ldiscount from lineitem where lshipdate>1995.03.15) ij o;
  10 sublist `revenue xdesc `oorderdate xasc select lorderkey, revenue, oorderdate, oshippriority from 0!r}

/ order priority checking
q04:{
  k:?exec lorderkey from lineitem where lcommitdate<lreceiptdate;
  `oorderpriority xasc 0!select ordercount:count i by oorderpriority from orders
    where oorderdate>=1993.07.01, oorderdate<1993.10.01, oorderkey in k}

/ local supplier volume
q05:{
  n:`cnationkey xkey select cnationkey:nnationkey, nname from nation where nnationkey in inregion`ASIA;
  c:`ocustkey xkey select ocustkey:ccustkey, cnationkey, nname from customer ij n;
  o:`lorderkey xkey select lorderkey:oorderkey, cnationkey, nname from (select oorderkey, ocustkey from orders where oorderdate>=1994.01.01, oorderdate<1995.01.01) ij c;
  s:`lsuppkey xkey select lsuppkey:ssuppkey, snationkey from supplier;
  r:select revenue:sum lextendedprice*1-ldiscount by nname
    from ((select lorderkey, lsuppkey, lextendedprice, ldiscount from lineitem) ij o) lj s where cnationkey=snationkey;
  `revenue xdesc 0!r}

/ forecasting revenue change
q06:{select revenue:sum lextendedprice*ldiscount from lineitem
  where lshipdate>=1994.01.01, lshipdate<1995.01.01, ldiscount within 0.05 0.07, lquantity<24}

/ volume shipping between France and Germany
q07:{
  fg:exec nnationkey from nation where nname in `FRANCE`GERMANY;
  s:`lsuppkey xkey select lsuppkey:ssuppkey, suppnation:nname from supplier ij `snationkey xkey select snationkey:nnationkey, nname from nation where nnationkey in fg;
  c:`ocustkey xkey select ocustkey:ccustkey, custnation:nname from customer ij `cnationkey xkey select cnationkey:nnationkey, nname from nation where nnationkey in fg;
  o:`lorderkey xkey select lorderkey:oorderkey, custnation from orders ij c;
  l:select lorderkey, lsuppkey, lshipdate, lextendedprice, ldiscount from lineitem where lshipdate within 1995.01.01 1996.12.31;
  r:select revenue:sum lextendedprice*1-ldiscount by suppnation, custnation, lyear:`year$lshipdate
    from (l ij s) ij o where suppnation<>custnation;
  `suppnation`custnation`lyear xasc 0!r}

/ national market share
q08:{
  c:exec ccustkey from customer where cnationkey in inregion`AMERICA;
  o:`lorderkey xkey select lorderkey:oorderkey, oyear:`year$oorderdate from orders where oorderdate within 1995.01.01 1996.12.31, ocustkey in c;
  p:exec ppartkey from part where ptype=`$"ECONOMY ANODIZED STEEL";
  s:`lsuppkey xkey select lsuppkey:ssuppkey, nation:nname from supplier lj `snationkey xkey select snationkey:nnationkey, nname from nation;
  l:select lorderkey, lsuppkey, volume:lextendedprice*1-ldiscount from lineitem where lpartkey in p;
  r:select mktshare:(sum volume*nation=`BRAZIL)%sum volume by oyear from (l ij o) lj s;
  `oyear xasc 0!r}

/ product type profit measure
q09:{
  p:exec ppartkey from part where pname like "*green*";
  l:select lorderkey, lpartkey, lsuppkey, lquantity, lextendedprice, ldiscount from lineitem where lpartkey in p;
  ps:`lpartkey`lsuppkey xkey select lpartkey:pspartkey, lsuppkey:pssuppkey, pssupplycost from partsupp where pspartkey in p;
  s:`lsuppkey xkey select lsuppkey:ssuppkey, nation:nname from supplier lj `snationkey xkey select snationkey:nnationkey, nname from nation;
  o:`lorderkey xkey select lorderkey:oorderkey, oyear:`year$oorderdate from orders;
  r:select sumprofit:sum (lextendedprice*1-ldiscount)-pssupplycost*lquantity by nation, oyear from ((l ij ps) lj s) lj o;
  `nation xasc `oyear xdesc 0!r}

/ returned item reporting
q10:{
  o:`lorderkey xkey select lorderkey:oorderkey, ccustkey:ocustkey from orders where oorderdate>=1993.10.01, oorderdate<1994.01.01;
  r:select revenue:sum lextendedprice*1-ldiscount by ccustkey
    from (select lorderkey, lextendedprice, ldiscount from lineitem where lreturnflag=`R) ij o;
  c:`ccustkey xkey select ccustkey, cname, cacctbal, nname, caddress, cphone, ccomment
    from customer lj `cnationkey xkey select cnationkey:nnationkey, nname from nation;
  20 sublist `revenue xdesc select ccustkey, cname, revenue, cacctbal, nname, caddress, cphone, ccomment from (0!r) lj c}

/ important stock identification
q11:{
  ps:select pspartkey, v:pssupplycost*psavailqty from partsupp where pssuppkey in exec ssuppkey from supplier where snationkey in nationkey`GERMANY;
  lim:0.0001*exec sum v from ps;
  `value xdesc select from (0!select value:sum v by pspartkey from ps) where value>lim}

/ shipping modes and order priority
q12:{
  l:select lorderkey, lshipmode from lineitem where lshipmode in `MAIL`SHIP, lcommitdate<lreceiptdate,
    lshipdate<lcommitdate, lreceiptdate>=1994.01.01, lreceiptdate<1995.01.01;
  o:`lorderkey xkey select lorderkey:oorderkey, high:oorderpriority in `$("1-URGENT";"2-HIGH") from orders;
  `lshipmode xasc 0!select highlinecount:sum high, lowlinecount:sum[~high] by lshipmode from l lj o}

/ customer distribution
q13:{
  o:select n:count i by ccustkey:ocustkey from orders where ~ocomment like "*special*requests*";
  c:update ccount:0^n from (select ccustkey from customer) lj o;
  `custdist`ccount xdesc 0!select custdist:count i by ccount from c}

/ promotion effect
q14:{
  p:`lpartkey xkey select lpartkey:ppartkey, promo:ptype like "PROMO*" from part;
  l:select lpartkey, v:lextendedprice*1-ldiscount from lineitem where lshipdate>=1995.09.01, lshipdate<1995.10.01;
  select promorevenue:(100*sum v*promo)%sum v from l lj p}

/ top supplier
q15:{
  r:select totalrevenue:sum lextendedprice*1-ldiscount by ssuppkey:lsuppkey from lineitem
    where lshipdate>=1996.01.01, lshipdate<1996.04.01;
  `ssuppkey xasc select ssuppkey, sname, saddress, sphone, totalrevenue from supplier ij select from r where totalrevenue=max totalrevenue}

/ parts/supplier relationship
q16:{
  bad:exec ssuppkey from supplier where scomment like "*Customer*Complaints*";
  p:`pspartkey xkey select pspartkey:ppartkey, pbrand, ptype, psize from part
    where pbrand<>`$"Brand#45", ~ptype like "MEDIUM POLISHED*", psize in 49 14 23 45 19 3 36 9;
  r:select suppliercnt:{#?x} pssuppkey by pbrand, ptype, psize
    from (select pspartkey, pssuppkey from partsupp where ~pssuppkey in bad) ij p;
  `suppliercnt xdesc `pbrand`ptype`psize xasc 0!r}

/ small-quantity-order revenue
q17:{
  p:exec ppartkey from part where pbrand=`$"Brand#23", pcontainer=`$"MED BOX";
  l:select lpartkey, lquantity, lextendedprice from lineitem where lpartkey in p;
  a:select lim:0.2*avg lquantity by lpartkey from l;
  select avgyearly:(sum lextendedprice)%7 from (l lj a) where lquantity<lim}

/ large volume customer
q18:{
  q:select sumqty:sum lquantity by oorderkey:lorderkey from lineitem;
  o:select ocustkey, oorderkey, oorderdate, ototalprice, sumqty from orders ij select from q where sumqty>300;
  c:`ocustkey xkey select ocustkey:ccustkey, cname from customer;
  100 sublist `ototalprice xdesc `oorderdate xasc select cname, ccustkey:ocustkey, oorderkey, oorderdate, ototalprice, sumqty from o lj c}

/ discounted revenue
q19:{
  p:`lpartkey xkey select lpartkey:ppartkey, pbrand, pcontainer, psize from part where pbrand in `$("Brand#12";"Brand#23";"Brand#34");
  l:select lpartkey, lquantity, lextendedprice, ldiscount from lineitem
    where lshipmode in `$("AIR";"AIR REG"), lshipinstruct=`$"DELIVER IN PERSON";
  select revenue:sum lextendedprice*1-ldiscount from (l ij p)
    where ((pbrand=`$"Brand#12")&(pcontainer in `$("SM CASE";"SM BOX";"SM PACK";"SM PKG"))&(lquantity within 1 11)&psize within 1 5)|
      ((pbrand=`$"Brand#23")&(pcontainer in `$("MED BAG";"MED BOX";"MED PKG";"MED PACK"))&(lquantity within 10 20)&psize within 1 10)|
      ((pbrand=`$"Brand#34")&(pcontainer in `$("LG CASE";"LG BOX";"LG PACK";"LG PKG"))&(lquantity within 20 30)&psize within 1 15)}

/ potential part promotion
q20:{
  p:exec ppartkey from part where pname like "forest*";
  q:select lim:0.5*sum lquantity by pspartkey:lpartkey, pssuppkey:lsuppkey from lineitem
    where lshipdate>=1994.01.01, lshipdate<1995.01.01, lpartkey in p;
  s:?exec pssuppkey from (select from partsupp where pspartkey in p) ij q where psavailqty>lim;
  `sname xasc select sname, saddress from supplier where ssuppkey in s, snationkey in nationkey`CANADA}

/ suppliers who kept orders waiting: lines late from a supplier of Saudi Arabia in orders that
/ had other suppliers, none of them late
q21:{
  f:exec oorderkey from orders where oorderstatus=`F;
  l:select lorderkey, lsuppkey, late:lreceiptdate>lcommitdate from lineitem where lorderkey in f;
  a:select ns:{#?x} lsuppkey by lorderkey from l;
  b:select nl:{#?x} lsuppkey by lorderkey from l where late;
  sa:exec ssuppkey from supplier where snationkey in nationkey`$"SAUDI ARABIA";
  w:select lsuppkey from ((select from l where late, lsuppkey in sa) ij a) ij b where ns>1, nl=1;
  r:select numwait:count i by sname from w lj `lsuppkey xkey select lsuppkey:ssuppkey, sname from supplier;
  100 sublist `numwait xdesc `sname xasc 0!r}

/ global sales opportunity
q22:{
  c:select ccustkey, cacctbal, cntrycode:`${2#x}'$cphone from customer;
  c:select from c where cntrycode in `$("13";"31";"23";"29";"30";"18";"17");
  a:exec avg cacctbal from c where cacctbal>0;
  `cntrycode xasc 0!select numcust:count i, totacctbal:sum cacctbal by cntrycode from c
    where cacctbal>a, ~ccustkey in exec ocustkey from orders}
