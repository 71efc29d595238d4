-- tmpdir
-- Weighted sums and averages over a partitioned table run partition by partition with weights
-- and values of any integer width or float, and of row-by-row functions of columns (casts
-- among them): each partition's float products and weights summed exactly give what the table
-- read whole gives, and what the joined way gives (Q.PFP 0), with nulls in weights and values,
-- an empty partition and a condition no row passes

> SY:`a`b`c
> gen:{[j;n]i:!n;sz:@[1+23!(7*i)+3*j;&0=6!i+j;:;0N];px:@[0.25*17!(5*i)+j;&0=5!i+2*j;:;0n];h:`short$1+5!i+j;k:`int$@[10+7!i;&2=5!i;:;0N];w:0.1*1+i;(SY@3!(3*i)+j;sz;px;h;k;w)}
> wt:{[p;v]f:"db/",p,"/t/";`wcq ((f,".d";`s`sz`px`h`k`w;-1;0);(f,"s";SY?v 0;#SY;0);(f,"sz";v 1;-1;0);(f,"px";v 2;-1;0);(f,"h";v 3;-1;0);(f,"k";v 4;-1;0);(f,"w";v 5;-1;0))};
> `wcq ("db/sym";SY;-1;0);
> D:$2022.03.01+!4
> wt[D 0;gen[0;9]];wt[D 1;gen[1;0]];wt[D 2;gen[2;7]];wt[D 3;gen[3;11]];
> \l db
> rn:{. qrw x}
> A:("select v:sz wavg px by s from t where px>0.2";"select v:sz wsum px, a:h wavg px by s,date from t where sz<20";"select v:k wavg px, u:k wsum w by s from t where ~^px")
> A,:("select v:(`float$sz) wavg px, n:count i by s from t where sz>2";"select v:(sz+1) wavg px*2 from t where px<3";"select v:px wavg sz, u:w wavg k by s from t where sz<15")
> A,:("select v:sz wavg k, u:h wavg sz by s from t where sz>0";"select v:sz wsum k by s from t where sz>0";"select v:sz wavg px by s from t where sz>500")
> Q.PGN:-1;a:rn'A;Q.PGN:33554432;Q.PFP:0;b:rn'A;Q.PFP:1;t0:t;t:0!t;c:rn'A;t:t0;
> (a~'c;b~'c)
(1 1 1 1 1 1 1 1 1
 1 1 1 1 1 1 1 1 1)
> a 0
s| v
-| ------------------
a| 2.0768072289156625
c| 2.425531914893617
-- every one partition by partition but the sum of two integer columns, a long
> Q.PGN:-1;{(plan x)`engine}'A
(,`ppart
 `ppart`ppart
 `ppart`ppart
 `ppart`ppart
 ,`ppart
 `ppart`ppart
 `ppart`ppart
 ,`general
 ,`ppart)
> (plan A 7)`reason
,"a condition not on the partition column; wsum of two integer columns is a long, not a sum of float products"
> (plan "select v:sz wavg s by date from t where sz>1")`reason
,"a condition not on the partition column; wavg of long and symbol is not taken per partition"

-- Long weights of float values past 2^53: the word sums them as longs, so the query goes the
-- general way when a group has one (here the sums of the weights as floats round otherwise)
> bw:{[p;v]f:"db2/",p,"/u/";`wcq ((f,".d";`s`sz`px;-1;0);(f,"s";SY?v 0;#SY;0);(f,"sz";v 1;-1;0);(f,"px";v 2;-1;0))};
> `wcq ("db2/sym";SY;-1;0);
> bw[D 0;(`a`a`b;9007199254740993 1 2305843009213693952;1.0 1.0 0.5)];bw[D 1;(`a`b`b;9007199254740993 2305843009213693952 2305843009213693952;1.0 2.0 3.0)];
> \l db2
> B:("select v:sz wavg px by s from u where px>0";"select v:sz wavg px from u where s=`a";"select v:sz wavg px by s from u where s=`b")
> Q.PGN:-1;a:rn'B;Q.PGN:33554432;Q.PFP:0;b:rn'B;Q.PFP:1;t0:u;u:0!u;c:rn'B;u:t0;
> (a~'c;b~'c)
(1 1 1
 1 1 1)
> a 0
s| v
-| ------------------
a| 0.9999999999999998
b| 1.8333333333333333
