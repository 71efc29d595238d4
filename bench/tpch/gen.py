#!/usr/bin/env python3
"""TPC-H data, vectorised with NumPy: the eight tables as CSV files with a header line.

    gen.py SF DIR [SEED]

Row counts, keys and foreign keys, value ranges and the word lists follow the TPC-H standard's
rules for its data (dbgen's): sparse order keys (8 of every 32), customers whose key is a
multiple of 3 place no orders, each part's four suppliers, prices from the part key, ship,
commit and receipt dates from the order date, return flag and line status from the current
date, order status and total price from the order's lines, comments cut from a text pool made
by the standard's sentence grammar (so "special ... requests" occurs as there), and SF*5
suppliers with "Customer ... Complaints" and SF*5 with "Customer ... Recommends" in their
comments. Text holds no commas and no quotes, so every engine reads the files alike. Dates
are written yyyy-mm-dd, money with two decimals.
"""
import os
import sys

import numpy as np
import pandas as pd

COLOURS = """almond antique aquamarine azure beige bisque black blanched blue blush brown burlywood
burnished chartreuse chiffon chocolate coral cornflower cornsilk cream cyan dark deep dim dodger
drab firebrick floral forest frosted gainsboro ghost goldenrod green grey honeydew hot indian
ivory khaki lace lavender lawn lemon light lime linen magenta maroon medium metallic midnight
mint misty moccasin navajo navy olive orange orchid pale papaya peach peru pink plum powder puff
purple red rose rosy royal saddle salmon sandy seashell sienna sky slate smoke snow spring steel
tan thistle tomato turquoise violet wheat white yellow""".split()
TYPE1 = ["STANDARD", "SMALL", "MEDIUM", "LARGE", "ECONOMY", "PROMO"]
TYPE2 = ["ANODIZED", "BURNISHED", "PLATED", "POLISHED", "BRUSHED"]
TYPE3 = ["TIN", "NICKEL", "BRASS", "STEEL", "COPPER"]
CONT1 = ["SM", "LG", "MED", "JUMBO", "WRAP"]
CONT2 = ["CASE", "BOX", "BAG", "JAR", "PKG", "PACK", "CAN", "DRUM"]
SEGMENTS = ["AUTOMOBILE", "BUILDING", "FURNITURE", "MACHINERY", "HOUSEHOLD"]
PRIORITIES = ["1-URGENT", "2-HIGH", "3-MEDIUM", "4-NOT SPECIFIED", "5-LOW"]
INSTRUCT = ["DELIVER IN PERSON", "COLLECT COD", "NONE", "TAKE BACK RETURN"]
MODES = ["REG AIR", "AIR", "RAIL", "SHIP", "TRUCK", "MAIL", "FOB"]
REGIONS = ["AFRICA", "AMERICA", "ASIA", "EUROPE", "MIDDLE EAST"]
NATIONS = [("ALGERIA", 0), ("ARGENTINA", 1), ("BRAZIL", 1), ("CANADA", 1), ("EGYPT", 4),
           ("ETHIOPIA", 0), ("FRANCE", 3), ("GERMANY", 3), ("INDIA", 2), ("INDONESIA", 2),
           ("IRAN", 4), ("IRAQ", 4), ("JAPAN", 2), ("JORDAN", 4), ("KENYA", 0), ("MOROCCO", 0),
           ("MOZAMBIQUE", 0), ("PERU", 1), ("CHINA", 2), ("ROMANIA", 3), ("SAUDI ARABIA", 4),
           ("VIETNAM", 2), ("RUSSIA", 3), ("UNITED KINGDOM", 3), ("UNITED STATES", 1)]

# the grammar's word lists, each word with its weight (the standard's distributions)
NOUNS = [("packages", 40), ("requests", 40), ("accounts", 40), ("deposits", 40), ("foxes", 20),
         ("ideas", 20), ("theodolites", 20), ("pinto beans", 20), ("instructions", 20),
         ("dependencies", 10), ("excuses", 10), ("platelets", 10), ("asymptotes", 10),
         ("courts", 5), ("dolphins", 5), ("multipliers", 1), ("sauternes", 1), ("warthogs", 1),
         ("frets", 1), ("dinos", 1), ("attainments", 1), ("somas", 1), ("Tiresias", 1),
         ("patterns", 1), ("forges", 1), ("braids", 1), ("frays", 1), ("warhorses", 1),
         ("dugouts", 1), ("notornis", 1), ("epitaphs", 1), ("pearls", 1), ("tithes", 1),
         ("waters", 1), ("orbits", 1), ("gifts", 1), ("sheaves", 1), ("depths", 1),
         ("sentiments", 1), ("decoys", 1), ("realms", 1), ("pains", 1), ("grouches", 1),
         ("escapades", 1), ("hockey players", 1)]
VERBS = [("sleep", 20), ("wake", 20), ("are", 20), ("cajole", 20), ("haggle", 20), ("nag", 10),
         ("use", 10), ("boost", 10), ("affix", 5), ("detect", 5), ("integrate", 5),
         ("maintain", 1), ("nod", 1), ("was", 1), ("lose", 1), ("sublate", 1), ("solve", 1),
         ("thrash", 1), ("promise", 1), ("engage", 1), ("hinder", 1), ("print", 1),
         ("x-ray", 1), ("breach", 1), ("eat", 1), ("grow", 1), ("impress", 1), ("mold", 1),
         ("poach", 1), ("serve", 1), ("run", 1), ("dazzle", 1), ("snooze", 1), ("doze", 1),
         ("unwind", 1), ("kindle", 1), ("play", 1), ("hang", 1), ("believe", 1), ("doubt", 1)]
ADJECTIVES = [("special", 20), ("pending", 20), ("unusual", 20), ("express", 20),
              ("furious", 1), ("sly", 1), ("careful", 1), ("blithe", 1), ("quick", 1),
              ("fluffy", 1), ("slow", 1), ("quiet", 1), ("ruthless", 1), ("thin", 1),
              ("close", 1), ("dogged", 1), ("daring", 1), ("brave", 1), ("stealthy", 1),
              ("permanent", 1), ("enticing", 1), ("idle", 1), ("busy", 1), ("regular", 50),
              ("final", 40), ("ironic", 40), ("even", 30), ("bold", 20), ("silent", 10)]
ADVERBS = [("sometimes", 1), ("always", 1), ("never", 1), ("furiously", 50), ("slyly", 50),
           ("carefully", 50), ("blithely", 40), ("quickly", 30), ("fluffily", 20),
           ("slowly", 1), ("quietly", 1), ("ruthlessly", 1), ("thinly", 1), ("closely", 1),
           ("doggedly", 1), ("daringly", 1), ("bravely", 1), ("stealthily", 1),
           ("permanently", 1), ("enticingly", 1), ("idly", 1), ("busily", 1), ("regularly", 1),
           ("finally", 1), ("ironically", 1), ("evenly", 1), ("boldly", 1), ("silently", 1)]
PREPOSITIONS = [("about", 50), ("above", 50), ("according to", 50), ("across", 50),
                ("after", 50), ("against", 40), ("along", 40), ("alongside of", 30),
                ("among", 30), ("around", 20), ("at", 10), ("atop", 1), ("before", 1),
                ("behind", 1), ("beneath", 1), ("beside", 1), ("besides", 1), ("between", 1),
                ("beyond", 1), ("by", 1), ("despite", 1), ("during", 1), ("except", 1),
                ("for", 1), ("from", 1), ("in place of", 1), ("inside", 1), ("instead of", 1),
                ("into", 1), ("near", 1), ("of", 1), ("on", 1), ("outside", 1), ("over", 1),
                ("past", 1), ("since", 1), ("through", 1), ("throughout", 1), ("to", 1),
                ("toward", 1), ("under", 1), ("until", 1), ("up", 1), ("upon", 1),
                ("without", 1), ("with", 1), ("within", 1)]
AUXILIARIES = [("do", 1), ("may", 1), ("might", 1), ("shall", 1), ("will", 1), ("would", 1),
               ("can", 1), ("could", 1), ("should", 1), ("ought to", 1), ("must", 1),
               ("will have to", 1), ("shall have to", 1), ("could have to", 1),
               ("should have to", 1), ("must have to", 1), ("need to", 1), ("try to", 1)]
TERMINATORS = [(".", 50), (";", 1), (":", 1), ("?", 1), ("!", 1), ("--", 1)]
# sentence forms: noun phrase, verb phrase, prepositional phrase, terminator
SENTENCES = [("NVT", 3), ("NVPT", 3), ("NVNT", 3), ("NPVNT", 1), ("NPVPT", 1)]
NOUN_PHRASES = [("n", 10), ("jn", 20), ("jjn", 10), ("djn", 50)]
VERB_PHRASES = [("v", 30), ("xv", 1), ("vd", 40), ("xvd", 1)]

START = np.datetime64("1992-01-01")
END = np.datetime64("1998-12-31")
CURRENT = np.datetime64("1995-06-17")
ORDER_CHUNK = 1500000  # orders made at a time


def pick(rng, dist, n):
    """n words drawn from a weighted list"""
    words = np.array([w for w, _ in dist], dtype=object)
    p = np.array([f for _, f in dist], dtype=float)
    return words[rng.choice(len(words), n, p=p / p.sum())]


def text_pool(rng, size):
    """text of the standard's grammar, at least size characters long"""
    n = size // 40 + 1000
    words = {c: iter(pick(rng, d, 8 * n)) for c, d in
             (("n", NOUNS), ("v", VERBS), ("j", ADJECTIVES), ("d", ADVERBS),
              ("p", PREPOSITIONS), ("x", AUXILIARIES), ("T", TERMINATORS))}
    sent, nps, vps = (iter(pick(rng, d, 4 * n)) for d in (SENTENCES, NOUN_PHRASES, VERB_PHRASES))
    out, length = [], 0
    while length < size:
        parts = []
        for c in next(sent):
            if c == "N":
                parts += [next(words[k]) for k in next(nps)]
            elif c == "V":
                parts += [next(words[k]) for k in next(vps)]
            elif c == "P":
                parts += [next(words["p"]), "the"] + [next(words[k]) for k in next(nps)]
            else:
                parts[-1] += next(words["T"])
        s = " ".join(parts)
        out.append(s)
        length += len(s) + 1
    return " ".join(out)


class Texts:
    """comments: random cuts of the pool, of lengths drawn in [lo, hi]"""

    def __init__(self, rng, pool):
        self.rng, self.pool = rng, pool

    def __call__(self, n, lo, hi):
        ln = self.rng.integers(lo, hi + 1, n)
        off = self.rng.integers(0, len(self.pool) - hi, n)
        p = self.pool
        return np.array([p[o:o + k].strip() or "x" for o, k in zip(off.tolist(), ln.tolist())],
                        dtype=object)


def vstrings(rng, n, lo, hi):
    """random alphanumeric strings of lengths in [lo, hi] (addresses)"""
    alpha = np.frombuffer(b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ",
                          dtype=np.uint8)
    pool = alpha[rng.integers(0, len(alpha), max(1 << 20, 4 * hi))].tobytes().decode()
    ln = rng.integers(lo, hi + 1, n)
    off = rng.integers(0, len(pool) - hi, n)
    return np.array([pool[o:o + k].strip() or "x" for o, k in zip(off.tolist(), ln.tolist())],
                    dtype=object)


def phones(rng, nation):
    n = len(nation)
    a, b, c = rng.integers(100, 1000, n), rng.integers(100, 1000, n), rng.integers(1000, 10000, n)
    return np.array([f"{x + 10}-{y}-{z}-{w}" for x, y, z, w in
                     zip(nation.tolist(), a.tolist(), b.tolist(), c.tolist())], dtype=object)


def names(prefix, keys):
    return np.array([f"{prefix}#{k:09d}" for k in keys.tolist()], dtype=object)


def money(rng, n, lo, hi):
    """two-decimal amounts in [lo, hi], from whole cents"""
    return rng.integers(int(round(lo * 100)), int(round(hi * 100)) + 1, n) / 100


def retail_cents(pk):
    return 90000 + (pk // 10) % 20001 + 100 * (pk % 1000)


def write(d, name, cols, more=False):
    """the table's CSV file, or (more) its next rows appended"""
    pd.DataFrame(cols).to_csv(os.path.join(d, name + ".csv"), index=False, float_format="%.2f",
                              chunksize=1 << 20, mode="a" if more else "w", header=not more)


def gen(sf, d, seed=1):
    rng = np.random.default_rng(seed)
    os.makedirs(d, exist_ok=True)
    nS, nP, nC, nO = int(sf * 10000), int(sf * 200000), int(sf * 150000), int(sf * 1500000)
    # lineitem's comments are the most text; other tables cut the same pool
    texts = Texts(rng, text_pool(rng, max(1 << 20, min(1 << 24, int(sf * (1 << 24))))))

    write(d, "region", {"r_regionkey": np.arange(5), "r_name": REGIONS,
                        "r_comment": texts(5, 31, 115)})
    write(d, "nation", {"n_nationkey": np.arange(25), "n_name": [n for n, _ in NATIONS],
                        "n_regionkey": [r for _, r in NATIONS], "n_comment": texts(25, 31, 114)})

    sk = np.arange(1, nS + 1)
    snat = rng.integers(0, 25, nS)
    scom = texts(nS, 25, 100)
    # SF*5 suppliers complained of, SF*5 recommended: the words put in the comment's middle
    which = rng.permutation(nS)[: 2 * max(1, int(sf * 5))]
    for j, r in enumerate(which.tolist()):
        c = scom[r]
        mid = "Complaints" if j % 2 == 0 else "Recommends"
        cut = int(rng.integers(0, max(1, len(c) - 20)))
        scom[r] = (c[:cut] + " Customer " + c[cut:cut + 8].strip() + " " + mid + " " + c[cut + 8:]).strip()
    write(d, "supplier", {"s_suppkey": sk, "s_name": names("Supplier", sk),
                          "s_address": vstrings(rng, nS, 10, 40), "s_nationkey": snat,
                          "s_phone": phones(rng, snat), "s_acctbal": money(rng, nS, -999.99, 9999.99),
                          "s_comment": scom})

    pk = np.arange(1, nP + 1)
    colours = np.array(COLOURS, dtype=object)
    pname = np.empty(nP, dtype=object)
    for a in range(0, nP, 100000):  # five distinct colours a part, by rows of shuffled indexes
        m = min(nP, a + 100000) - a
        idx = np.argsort(rng.random((m, len(COLOURS))), axis=1)[:, :5]
        w = colours[idx]
        pname[a:a + m] = w[:, 0] + " " + w[:, 1] + " " + w[:, 2] + " " + w[:, 3] + " " + w[:, 4]
    mfgr = rng.integers(1, 6, nP)
    brand = mfgr * 10 + rng.integers(1, 6, nP)
    t1, t2, t3 = (np.array(t, dtype=object)[rng.integers(0, len(t), nP)] for t in (TYPE1, TYPE2, TYPE3))
    c1, c2 = (np.array(t, dtype=object)[rng.integers(0, len(t), nP)] for t in (CONT1, CONT2))
    write(d, "part", {"p_partkey": pk, "p_name": pname,
                      "p_mfgr": np.array([f"Manufacturer#{m}" for m in range(6)], dtype=object)[mfgr],
                      "p_brand": np.array([f"Brand#{b}" for b in range(56)], dtype=object)[brand],
                      "p_type": t1 + " " + t2 + " " + t3, "p_size": rng.integers(1, 51, nP),
                      "p_container": c1 + " " + c2, "p_retailprice": retail_cents(pk) / 100,
                      "p_comment": texts(nP, 5, 22)})

    # each part's four suppliers, spread over the supplier keys
    def supp(p, i):
        return (p + i * (nS // 4 + (p - 1) // nS)) % nS + 1

    pspk = np.repeat(pk, 4)
    write(d, "partsupp", {"ps_partkey": pspk, "ps_suppkey": supp(pspk, np.tile(np.arange(4), nP)),
                          "ps_availqty": rng.integers(1, 10000, 4 * nP),
                          "ps_supplycost": money(rng, 4 * nP, 1.0, 1000.0),
                          "ps_comment": texts(4 * nP, 49, 198)})

    ck = np.arange(1, nC + 1)
    cnat = rng.integers(0, 25, nC)
    write(d, "customer", {"c_custkey": ck, "c_name": names("Customer", ck),
                          "c_address": vstrings(rng, nC, 10, 40), "c_nationkey": cnat,
                          "c_phone": phones(rng, cnat), "c_acctbal": money(rng, nC, -999.99, 9999.99),
                          "c_mktsegment": np.array(SEGMENTS, dtype=object)[rng.integers(0, 5, nC)],
                          "c_comment": texts(nC, 29, 116)})

    # orders and their lines, 1.5M orders at a time (memory stays that of scale factor 1)
    for a in range(0, nO, ORDER_CHUNK):
        orders_and_lines(rng, d, texts, np.arange(a, min(nO, a + ORDER_CHUNK)), sf, nC, nP, supp, a > 0)


def orders_and_lines(rng, d, texts, j, sf, nC, nP, supp, more):
    """the orders of indexes j and their lines"""
    nO = len(j)
    # keys 8 of every 32; customers whose key is a multiple of 3 order nothing
    ok = (j // 8) * 32 + j % 8 + 1
    r = rng.integers(0, nC - nC // 3, nO)
    ocust = (r // 2) * 3 + r % 2 + 1
    odate = START + rng.integers(0, (END - START).astype(int) - 151 + 1, nO)
    nl = rng.integers(1, 8, nO)
    # lineitem, order by order
    n = int(nl.sum())
    oi = np.repeat(np.arange(nO), nl)
    first = np.cumsum(nl) - nl
    lnum = np.arange(n) - np.repeat(first, nl) + 1
    lpk = rng.integers(1, nP + 1, n)
    lsk = supp(lpk, rng.integers(0, 4, n))
    qty = rng.integers(1, 51, n)
    ext_cents = qty * retail_cents(lpk)
    disc = rng.integers(0, 11, n)
    tax = rng.integers(0, 9, n)
    ship = odate[oi] + rng.integers(1, 122, n)
    commit = odate[oi] + rng.integers(30, 91, n)
    receipt = ship + rng.integers(1, 31, n)
    rflag = np.where(receipt <= CURRENT, np.where(rng.integers(0, 2, n) == 0, "R", "A"), "N")
    lstat_o = ship > CURRENT
    write(d, "lineitem", {"l_orderkey": ok[oi], "l_partkey": lpk, "l_suppkey": lsk,
                          "l_linenumber": lnum, "l_quantity": qty, "l_extendedprice": ext_cents / 100,
                          "l_discount": disc / 100, "l_tax": tax / 100, "l_returnflag": rflag,
                          "l_linestatus": np.where(lstat_o, "O", "F"), "l_shipdate": ship,
                          "l_commitdate": commit, "l_receiptdate": receipt,
                          "l_shipinstruct": np.array(INSTRUCT, dtype=object)[rng.integers(0, 4, n)],
                          "l_shipmode": np.array(MODES, dtype=object)[rng.integers(0, 7, n)],
                          "l_comment": texts(n, 10, 43)}, more)
    # an order's status and total from its lines
    no = np.bincount(oi, weights=lstat_o, minlength=nO)
    ostat = np.where(no == 0, "F", np.where(no == nl, "O", "P"))
    total = np.bincount(oi, weights=ext_cents * (100 + tax) * (100 - disc), minlength=nO)
    write(d, "orders", {"o_orderkey": ok, "o_custkey": ocust, "o_orderstatus": ostat,
                        "o_totalprice": np.round(total / 1e4) / 100, "o_orderdate": odate,
                        "o_orderpriority": np.array(PRIORITIES, dtype=object)[rng.integers(0, 5, nO)],
                        "o_clerk": names("Clerk", rng.integers(1, max(1, int(sf * 1000)) + 1, nO)),
                        "o_shippriority": np.zeros(nO, dtype=np.int64),
                        "o_comment": texts(nO, 19, 78)}, more)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: gen.py SF DIR [SEED]")
    gen(float(sys.argv[1]), sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
