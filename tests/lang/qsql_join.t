-- q-sql over the library's join and sort words: trades, quotes out of time order, a keyed
-- reference table
> trade:([]sym:`ibm`msft`ibm`aapl`msft;time:09:30 09:31 09:32 09:33 09:34;px:100 50 101 200 51;sz:10 20 30 40 50)
> quote:([]sym:`ibm`msft`ibm`aapl`msft`ibm;time:09:29 09:30 09:31 09:31 09:33 09:32;bid:99 49 100 199 50 100.5)
> ref:([sym:`ibm`msft]sector:`tech`tech;lot:100 10)
-- the prevailing quote of each trade, then filtered and computed on
> select sym, time, px, bid from aj[`sym`time;trade;quote] where px>bid+0.75
sym  time  px  bid
--------------------
ibm  09:30 100 99.0
msft 09:31 50  49.0
aapl 09:33 200 199.0
msft 09:34 51  50.0
> update spread:px-bid from aj[`sym`time;trade;quote] where sym=`ibm
sym  time  px  sz bid   spread
------------------------------
ibm  09:30 100 10 99.0  1.0
msft 09:31 50  20 49.0  0n
ibm  09:32 101 30 100.5 0.5
aapl 09:33 200 40 199.0 0n
msft 09:34 51  50 50.0  0n
> exec avg bid by sym from aj[`sym`time;trade;quote]
aapl| 199.0
ibm | 99.75
msft| 49.5
-- left and inner joins on the keyed table: a missing key gives the empty symbol
> select n:count i, s:sum sz by sector from trade lj ref
sector| n s
------| -----
      | 1 40
tech  | 4 110
> exec sum sz by sym from trade ij ref
ibm | 40
msft| 70
> select sym, v:sz*lot from trade ij ref where lot>10
sym v
--------
ibm 1000
ibm 3000
-- sorted sources: a query reads the sorted table
> select sym, time from `px xdesc trade
sym  time
----------
aapl 09:33
ibm  09:32
ibm  09:30
msft 09:34
msft 09:31
> exec first sym by sz>25 from `sym xasc trade
0| ibm
1| aapl
-- window joins: the quotes from two minutes before each trade to the trade, with and without
-- the quote prevailing at the window's start
> w:(-00:02+trade`time;trade`time)
> select sym, time, bid from wj[w;`sym`time;trade;(quote;(max;`bid))] where sym=`ibm
sym time  bid
---------------
ibm 09:30 99.0
ibm 09:32 100.5
> exec bid from wj1[w;`sym`time;trade;(quote;(count;`bid))]
1 1 2 1 1
