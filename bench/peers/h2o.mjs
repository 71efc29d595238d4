// The grouping benchmark's ten questions and five join questions on Korvi, DuckDB and Polars,
// over the benchmark's data sets, on all cores and on one thread: medians of three runs in ms.
// Not part of `make test`; run it with bench/peers/run.sh, which installs the peers from npm.
//   H2O_N     rows of x (default 10,000,000)
//   H2O_SETS  a comma-separated list of data sets among k100, k10 and k2na (K=2 with 5% of
//             each column of x missing); default k100
//   H2O_DIR   where the CSV files are made and kept (default /tmp/korvi_h2o)
//   H2O_ONLY  a comma-separated list of engines (korvi,duckdb,polars)
//   H2O_CPUS  a CPU list for taskset (say 0-6): every engine is pinned to it, and "all cores"
//             means its CPUs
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
const sets = (process.env.H2O_SETS || "k100").split(",");
const cpus = process.env.H2O_CPUS || "";
// the CPUs of a list like 0-6,8
const cpuCount = (l) => l.split(",").reduce((n, r) => { const [a, b] = r.split("-").map(Number); return n + (b === undefined ? 1 : b - a + 1); }, 0);
const cores = cpus ? cpuCount(cpus) : os.cpus().length;
const REPS = 3;
// the data set of this process: K groups of the low-cardinality keys, NA the share missing
const SET = process.env.H2O_SET || sets[0];
const K = SET === "k10" ? 10 : SET === "k2na" ? 2 : 100;
const NA = SET === "k2na" ? 0.05 : 0;
const xcsv = () => path.join(dir, `x_${N}_${SET}.csv`);
const med = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const fmt = (v) => (v == null ? "n/a" : v < 100 ? v.toFixed(1) : v.toFixed(0));

// ---- data: x of the benchmark's distributions; right tables keyed on an int ----------------------
// x: id1, id2 symbols of K values, id3 of N/K, id4, id5 ints of K, id6 ints of N/K,
// v1 1-5, v2 1-15, v3 uniform 0-100 (6 decimals), each with its share NA missing (empty fields);
// k, an int of 1..N, never missing, for the big join.
// small: id4 1..10 (10 rows), medium: id6 1..10,000 (10,000 rows), big: k 1..N (N rows).
async function makeData(duck) {
  fs.mkdirSync(dir, { recursive: true });
  const x = xcsv();
  if (fs.existsSync(x)) return;
  const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
  const h = (s, m) => `(hash(i, ${s}) % ${m})`;
  // a column's value, or NULL for its share of rows (drawn by a hash of its own)
  const m = (s, v) => (NA > 0 ? `CASE WHEN hash(i, ${s + 100}) % 1000000 < ${NA * 1e6} THEN NULL ELSE ${v} END` : v);
  await c.run(`COPY (SELECT ${m(1, `'id' || lpad((${h(1, K)} + 1)::VARCHAR, 3, '0')`)} id1,
      ${m(2, `'id' || lpad((${h(2, K)} + 1)::VARCHAR, 3, '0')`)} id2,
      ${m(3, `'id' || lpad((${h(3, N / K)} + 1)::VARCHAR, 10, '0')`)} id3,
      ${m(4, `(${h(4, K)} + 1)::INTEGER`)} id4, ${m(5, `(${h(5, K)} + 1)::INTEGER`)} id5,
      ${m(6, `(${h(6, N / K)} + 1)::INTEGER`)} id6,
      ${m(7, `(${h(7, 5)} + 1)::INTEGER`)} v1, ${m(8, `(${h(8, 15)} + 1)::INTEGER`)} v2,
      ${m(9, `round(${h(9, 100000000)} / 1000000.0, 6)::DOUBLE`)} v3, (${h(10, N)} + 1)::INTEGER k
    FROM range(${N}) t(i)) TO '${x}' (HEADER)`);
  if (fs.existsSync(`${dir}/big_${N}.csv`)) return;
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
  "ungroup select v3:2 sublist {x@>x}v3 by id6 from x where ~^v3",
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
  "SELECT id6, v3 FROM (SELECT id6, v3, row_number() OVER (PARTITION BY id6 ORDER BY v3 DESC) r FROM x WHERE v3 IS NOT NULL) WHERE r <= 2",
  "SELECT id2, id4, pow(corr(v1, v2), 2) r2 FROM x GROUP BY id2, id4",
  "SELECT id1, id2, id3, id4, id5, id6, sum(v3) v3, count(*) cnt FROM x GROUP BY id1, id2, id3, id4, id5, id6",
  "SELECT x.*, small.v4 FROM x JOIN small USING (id4)",
  "SELECT x.*, medium.v4 FROM x JOIN medium USING (id6)",
  "SELECT x.*, medium.v4 FROM x LEFT JOIN (SELECT id6, v4 FROM medium) medium USING (id6)",
  "SELECT x.* EXCLUDE (v1), coalesce(medium.v1, x.v1) v1, medium.v4 FROM x LEFT JOIN medium USING (id6)",
  "SELECT x.*, big.v5 FROM x JOIN big USING (k)",
];

// ---- Korvi: the REPL host reading the statements, one output block per line (-t) -----------------
// Each engine gives its times and its answers' row counts: [[ms...], [rows...]].
function korvi(threads) {
  const x = xcsv();
  const load = [
    `x:\`csvr "${x}"`, `sk:\`id4 xkey \`csvr "${dir}/small.csv"`,
    `mk:\`id6 xkey \`csvr "${dir}/medium.csv"`, `mk2:\`id6 xkey \`id6\`v4#\`csvr "${dir}/medium.csv"`,
    `bk:\`k xkey \`csvr "${dir}/big_${N}.csv"`,
  ];
  const lines = [...load];
  for (const q of korviQ) {
    for (let r = 0; r < REPS; r++) lines.push(`\\t a:${q}`);
    lines.push("#a");
  }
  const [cmd, args] = pinned(path.join(top, "build/korvi"), ["-t"]);
  const p = spawnSync(cmd, args, {
    input: lines.join("\n") + "\n", encoding: "utf8", maxBuffer: 1 << 26,
    env: { ...process.env, KORVI_THREADS: String(threads), KORVI_HOME: path.join(top, "lib"), KORVI_DIAG: "0" },
  });
  // a block that is not a number is a question that failed (or is not built): n/a
  const out = p.stdout.split("\x1e\n").slice(load.length).map((b) => (/^\d+\n?$/.test(b) ? Number(b) : null));
  const per = REPS + 1, ms = [], rows = [];
  korviQ.forEach((q, i) => {
    const t = out.slice(i * per, i * per + REPS);
    const bad = t.some((v) => v == null);
    if (bad) console.error(`korvi/${threads} ${q}: failed`);
    ms.push(bad ? null : med(t));
    rows.push(bad ? null : out[i * per + REPS]);
  });
  return [ms, rows];
}

// a command run pinned to H2O_CPUS when it is set
function pinned(cmd, args) {
  return cpus ? ["taskset", ["-c", cpus, cmd, ...args]] : [cmd, args];
}

// ---- DuckDB: tables read from the CSV files, each answer made as a temporary table ------------------
async function duckdb(duck, threads) {
  const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
  await c.run(`SET threads = ${threads}`);
  await c.run(`CREATE TABLE x AS SELECT * FROM read_csv('${xcsv()}')`);
  await c.run(`CREATE TABLE small AS SELECT * FROM read_csv('${dir}/small.csv')`);
  await c.run(`CREATE TABLE medium AS SELECT * FROM read_csv('${dir}/medium.csv')`);
  await c.run(`CREATE TABLE big AS SELECT * FROM read_csv('${dir}/big_${N}.csv')`);
  const ms = [], rows = [];
  for (const q of sqlQ) {
    const t = [];
    for (let i = 0; i < REPS; i++) {
      const s = performance.now();
      await c.run(`CREATE OR REPLACE TEMP TABLE ans AS ${q}`);
      t.push(performance.now() - s);
    }
    ms.push(med(t));
    rows.push(Number((await c.runAndReadAll("SELECT count(*) FROM ans")).getRows()[0][0]));
  }
  return [ms, rows];
}

// ---- Polars: the thread count is fixed when the library loads, so one process per count -------------
function polarsChild() {
  const pl = require("nodejs-polars");
  const x = pl.readCSV(xcsv());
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
    () => x.dropNulls("v3").sort("v3", true).groupBy("id6").agg(c("v3").head(2)).explode("v3"),
    () => x.groupBy(["id2", "id4"]).agg(pl.pearsonCorr("v1", "v2").pow(2).alias("r2")),
    () => x.groupBy(["id1", "id2", "id3", "id4", "id5", "id6"]).agg(c("v3").sum(), c("v1").count().alias("cnt")),
    () => x.join(small, { on: "id4" }),
    () => x.join(medium.select("id6", "v4"), { on: "id6" }),
    () => x.join(medium.select("id6", "v4"), { on: "id6", how: "left" }),
    () => x.join(medium, { on: "id6", how: "left" }),
    () => x.join(big, { on: "k" }),
  ];
  const ms = [], rows = [];
  for (const q of qs) {
    try {
      const t = [];
      let a;
      for (let i = 0; i < REPS; i++) {
        const s = performance.now();
        a = q();
        t.push(performance.now() - s);
      }
      ms.push(med(t));
      rows.push(a.height);
    } catch (e) {
      ms.push(null);
      rows.push(null);
    }
  }
  process.stdout.write(JSON.stringify([ms, rows]));
}

// each peer runs in a process of its own, so that one's memory is gone before the next starts
function child(kind, threads) {
  const [cmd, args] = pinned(process.execPath, [fileURLToPath(import.meta.url), kind, String(threads)]);
  const p = spawnSync(cmd, args, {
    encoding: "utf8", maxBuffer: 1 << 24,
    env: { ...process.env, H2O_SET: SET, POLARS_MAX_THREADS: String(threads) },
  });
  try { return JSON.parse(p.stdout); } catch {
    console.error(kind, threads, p.status, p.signal, (p.stderr || "").slice(0, 400));
    return [names.map(() => null), names.map(() => null)];
  }
}

async function main() {
  if (process.argv[2] === "--polars-child") return polarsChild();
  const duck = require("@duckdb/node-api");
  if (process.argv[2] === "--duckdb-child") return process.stdout.write(JSON.stringify(await duckdb(duck, Number(process.argv[3]))));
  // one data set a process, so each set's tables are gone before the next is made
  if (!process.env.H2O_SET && sets.length > 1) {
    for (const s of sets) {
      const p = spawnSync(process.execPath, [fileURLToPath(import.meta.url)], {
        stdio: "inherit", env: { ...process.env, H2O_SET: s },
      });
      if (p.status) process.exitCode = p.status;
    }
    return;
  }
  await makeData(duck);
  const cols = [];
  for (const th of [cores, 1]) {
    if (only.includes("korvi")) cols.push([`korvi/${th}`, korvi(th)]);
    if (only.includes("duckdb")) cols.push([`duckdb/${th}`, child("--duckdb-child", th)]);
    if (only.includes("polars")) cols.push([`polars/${th}`, child("--polars-child", th)]);
  }
  const desc = { k100: "K=100", k10: "K=10", k2na: "K=2, 5% of each column missing" }[SET];
  console.log(`x of ${N} rows, ${desc}${cpus ? `, pinned to CPUs ${cpus}` : ""}; ms, medians of ${REPS} runs; engine/threads`);
  console.log(["question".padEnd(30), ...cols.map((c) => c[0].padStart(11))].join(""));
  names.forEach((n, i) => console.log([n.padEnd(30), ...cols.map((c) => fmt(c[1][0][i]).padStart(11))].join("")));
  // the engines' answers should have as many rows; a question where they differ is named
  names.forEach((n, i) => {
    const r = cols.map((c) => c[1][1][i]).filter((v) => v != null);
    if (new Set(r).size > 1) console.log(`${n}: answers' rows differ: ${cols.map((c) => `${c[0]} ${c[1][1][i]}`).join(", ")}`);
  });
}

main();
