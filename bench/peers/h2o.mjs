// The grouping benchmark's ten questions and five join questions on Korvi, DuckDB and Polars,
// over one generated data set, on all cores and on one thread: medians of three runs in ms.
// Not part of `make test`; run it with bench/peers/run.sh, which installs the peers from npm.
//   H2O_N     rows of x (default 10,000,000)
//   H2O_DIR   where the CSV files are made and kept (default /tmp/korvi_h2o)
//   H2O_ONLY  a comma-separated list of engines (korvi,duckdb,polars)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, "../..");
const require = createRequire(process.env.PEERS_MODULES ? path.join(process.env.PEERS_MODULES, "x.js") : import.meta.url);
const N = Number(process.env.H2O_N || 1e7);
const dir = process.env.H2O_DIR || "/tmp/korvi_h2o";
const only = (process.env.H2O_ONLY || "korvi,duckdb,polars").split(",");
const cores = os.cpus().length;
const REPS = 3;
const K = 100;
const med = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const fmt = (v) => (v == null ? "n/a" : v < 100 ? v.toFixed(1) : v.toFixed(0));

// ---- data: x of the benchmark's distributions; right tables keyed on an int ----------------------
// x: id1, id2 symbols of 100 values, id3 of N/100, id4, id5 ints of 100, id6 ints of N/100,
// v1 1-5, v2 1-15, v3 uniform 0-100 (6 decimals); k, an int of 1..N, for the big join.
// small: id4 1..10 (10 rows), medium: id6 1..10,000 (10,000 rows), big: k 1..N (N rows).
async function makeData(duck) {
  fs.mkdirSync(dir, { recursive: true });
  const x = path.join(dir, `x_${N}.csv`);
  if (fs.existsSync(x)) return;
  const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
  const h = (s, m) => `(hash(i, ${s}) % ${m})`;
  await c.run(`COPY (SELECT 'id' || lpad((${h(1, K)} + 1)::VARCHAR, 3, '0') id1,
      'id' || lpad((${h(2, K)} + 1)::VARCHAR, 3, '0') id2,
      'id' || lpad((${h(3, N / K)} + 1)::VARCHAR, 10, '0') id3,
      (${h(4, K)} + 1)::INTEGER id4, (${h(5, K)} + 1)::INTEGER id5, (${h(6, N / K)} + 1)::INTEGER id6,
      (${h(7, 5)} + 1)::INTEGER v1, (${h(8, 15)} + 1)::INTEGER v2,
      round(${h(9, 100000000)} / 1000000.0, 6)::DOUBLE v3, (${h(10, N)} + 1)::INTEGER k
    FROM range(${N}) t(i)) TO '${x}' (HEADER)`);
  await c.run(`COPY (SELECT i::INTEGER id4, 'a' || i v4 FROM range(1, 11) t(i)) TO '${dir}/small.csv' (HEADER)`);
  await c.run(`COPY (SELECT i::INTEGER id6, round((hash(i, 11) % 100000) / 1000.0, 3)::DOUBLE v4,
      (hash(i, 12) % 5 + 1)::INTEGER v1 FROM range(1, 10001) t(i)) TO '${dir}/medium.csv' (HEADER)`);
  await c.run(`COPY (SELECT i::INTEGER k, round((hash(i, 13) % 100000) / 1000.0, 3)::DOUBLE v5
      FROM range(1, ${N + 1}) t(i)) TO '${dir}/big_${N}.csv' (HEADER)`);
}

// ---- the questions ----------------------------------------------------------------------------------
const names = ["q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9", "q10",
               "j1 small ij", "j2 medium ij", "j3 medium lj", "j4 medium lj, shared column", "j5 big ij"];
const korviQ = [
  "select v1:sum v1 by id1 from x",
  "select v1:sum v1 by id1,id2 from x",
  "select v1:sum v1, v3:avg v3 by id3 from x",
  "select v1:avg v1, v2:avg v2, v3:avg v3 by id4 from x",
  "select v1:sum v1, v2:sum v2, v3:sum v3 by id6 from x",
  "select m:med v3, s:sdev v3 by id4,id5 from x",
  "select rng:(max v1)-min v2 by id3 from x",
  "select v3:2#{x@>x}v3 by id6 from x",
  "select r2:{x*x}cor[v1;v2] by id2,id4 from x",
  "select v3:sum v3, cnt:count i by id1,id2,id3,id4,id5,id6 from x",
  "x ij sk", "x ij mk2", "x lj mk2", "x lj mk", "x ij bk",
];
const sqlQ = [
  "SELECT id1, sum(v1) v1 FROM x GROUP BY id1",
  "SELECT id1, id2, sum(v1) v1 FROM x GROUP BY id1, id2",
  "SELECT id3, sum(v1) v1, avg(v3) v3 FROM x GROUP BY id3",
  "SELECT id4, avg(v1) v1, avg(v2) v2, avg(v3) v3 FROM x GROUP BY id4",
  "SELECT id6, sum(v1) v1, sum(v2) v2, sum(v3) v3 FROM x GROUP BY id6",
  "SELECT id4, id5, median(v3) m, stddev(v3) s FROM x GROUP BY id4, id5",
  "SELECT id3, max(v1) - min(v2) rng FROM x GROUP BY id3",
  "SELECT id6, v3 FROM (SELECT id6, v3, row_number() OVER (PARTITION BY id6 ORDER BY v3 DESC) r FROM x) WHERE r <= 2",
  "SELECT id2, id4, pow(corr(v1, v2), 2) r2 FROM x GROUP BY id2, id4",
  "SELECT id1, id2, id3, id4, id5, id6, sum(v3) v3, count(*) cnt FROM x GROUP BY id1, id2, id3, id4, id5, id6",
  "SELECT x.*, small.v4 FROM x JOIN small USING (id4)",
  "SELECT x.*, medium.v4 FROM x JOIN medium USING (id6)",
  "SELECT x.*, medium.v4 FROM x LEFT JOIN (SELECT id6, v4 FROM medium) medium USING (id6)",
  "SELECT x.* EXCLUDE (v1), coalesce(medium.v1, x.v1) v1, medium.v4 FROM x LEFT JOIN medium USING (id6)",
  "SELECT x.*, big.v5 FROM x JOIN big USING (k)",
];

// ---- Korvi: the REPL host reading the statements, one output block per line (-t) -----------------
function korvi(threads) {
  const x = path.join(dir, `x_${N}.csv`);
  const load = [
    `x:\`csvr "${x}"`, `sk:\`id4 xkey \`csvr "${dir}/small.csv"`,
    `mk:\`id6 xkey \`csvr "${dir}/medium.csv"`, `mk2:\`id6 xkey \`id6\`v4#\`csvr "${dir}/medium.csv"`,
    `bk:\`k xkey \`csvr "${dir}/big_${N}.csv"`,
  ];
  const lines = [...load];
  for (const q of korviQ) for (let r = 0; r < REPS; r++) lines.push(`\\t ${q}`);
  const p = spawnSync(path.join(top, "build/korvi"), ["-t"], {
    input: lines.join("\n") + "\n", encoding: "utf8", maxBuffer: 1 << 26,
    env: { ...process.env, KORVI_THREADS: String(threads), KORVI_HOME: path.join(top, "lib"), KORVI_DIAG: "0" },
  });
  // a block that is not a number is a question that failed (or is not built): n/a
  const out = p.stdout.split("\x1e\n").slice(load.length).map((b) => (/^\d+\n?$/.test(b) ? Number(b) : null));
  return korviQ.map((q, i) => {
    const t = out.slice(i * REPS, (i + 1) * REPS);
    if (t.some((v) => v == null)) { console.error(`korvi/${threads} ${q}: failed`); return null; }
    return med(t);
  });
}

// ---- DuckDB: tables read from the CSV files, each answer made as a temporary table ------------------
async function duckdb(duck, threads) {
  const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
  await c.run(`SET threads = ${threads}`);
  await c.run(`CREATE TABLE x AS SELECT * FROM read_csv('${dir}/x_${N}.csv')`);
  await c.run(`CREATE TABLE small AS SELECT * FROM read_csv('${dir}/small.csv')`);
  await c.run(`CREATE TABLE medium AS SELECT * FROM read_csv('${dir}/medium.csv')`);
  await c.run(`CREATE TABLE big AS SELECT * FROM read_csv('${dir}/big_${N}.csv')`);
  const r = [];
  for (const q of sqlQ) {
    const t = [];
    for (let i = 0; i < REPS; i++) {
      const s = performance.now();
      await c.run(`CREATE OR REPLACE TEMP TABLE ans AS ${q}`);
      t.push(performance.now() - s);
    }
    r.push(med(t));
  }
  return r;
}

// ---- Polars: the thread count is fixed when the library loads, so one process per count -------------
function polarsChild() {
  const pl = require("nodejs-polars");
  const x = pl.readCSV(`${dir}/x_${N}.csv`);
  const small = pl.readCSV(`${dir}/small.csv`), medium = pl.readCSV(`${dir}/medium.csv`);
  const big = pl.readCSV(`${dir}/big_${N}.csv`);
  const c = (n) => pl.col(n);
  const qs = [
    () => x.groupBy("id1").agg(c("v1").sum()),
    () => x.groupBy(["id1", "id2"]).agg(c("v1").sum()),
    () => x.groupBy("id3").agg(c("v1").sum(), c("v3").mean()),
    () => x.groupBy("id4").agg(c("v1").mean(), c("v2").mean(), c("v3").mean()),
    () => x.groupBy("id6").agg(c("v1").sum(), c("v2").sum(), c("v3").sum()),
    () => x.groupBy(["id4", "id5"]).agg(c("v3").median().alias("m"), c("v3").std().alias("s")),
    () => x.groupBy("id3").agg(c("v1").max().sub(c("v2").min()).alias("rng")),
    () => x.sort("v3", true).groupBy("id6").head(2),
    () => x.groupBy(["id2", "id4"]).agg(pl.pearsonCorr("v1", "v2").pow(2).alias("r2")),
    () => x.groupBy(["id1", "id2", "id3", "id4", "id5", "id6"]).agg(c("v3").sum(), c("v1").count().alias("cnt")),
    () => x.join(small, { on: "id4" }),
    () => x.join(medium.select("id6", "v4"), { on: "id6" }),
    () => x.join(medium.select("id6", "v4"), { on: "id6", how: "left" }),
    () => x.join(medium, { on: "id6", how: "left" }),
    () => x.join(big, { on: "k" }),
  ];
  const r = qs.map((q) => {
    try {
      const t = [];
      for (let i = 0; i < REPS; i++) {
        const s = performance.now();
        q();
        t.push(performance.now() - s);
      }
      return med(t);
    } catch (e) {
      return null;
    }
  });
  process.stdout.write(JSON.stringify(r));
}

// each peer runs in a process of its own, so that one's memory is gone before the next starts
function child(kind, threads) {
  const p = spawnSync(process.execPath, [fileURLToPath(import.meta.url), kind, String(threads)], {
    encoding: "utf8", maxBuffer: 1 << 24, env: { ...process.env, POLARS_MAX_THREADS: String(threads) },
  });
  try { return JSON.parse(p.stdout); } catch {
    console.error(kind, threads, p.status, p.signal, (p.stderr || "").slice(0, 400));
    return names.map(() => null);
  }
}

async function main() {
  if (process.argv[2] === "--polars-child") return polarsChild();
  const duck = require("@duckdb/node-api");
  if (process.argv[2] === "--duckdb-child") return process.stdout.write(JSON.stringify(await duckdb(duck, Number(process.argv[3]))));
  await makeData(duck);
  const cols = [];
  for (const th of [cores, 1]) {
    if (only.includes("korvi")) cols.push([`korvi/${th}`, korvi(th)]);
    if (only.includes("duckdb")) cols.push([`duckdb/${th}`, child("--duckdb-child", th)]);
    if (only.includes("polars")) cols.push([`polars/${th}`, child("--polars-child", th)]);
  }
  console.log(`x of ${N} rows; ms, medians of ${REPS} runs; engine/threads`);
  console.log(["question".padEnd(30), ...cols.map((c) => c[0].padStart(11))].join(""));
  names.forEach((n, i) => console.log([n.padEnd(30), ...cols.map((c) => fmt(c[1][i]).padStart(11))].join("")));
}

main();
