// TPC-H's 22 queries on Korvi (queries.k) and DuckDB (queries.sql) over the same CSV files from
// gen.py, at each scale factor and thread count: each query's first run after the load and a
// repeated run, medians of rounds in which the engines alternate, each round a fresh process of
// each engine; the first round's answers of the two engines are compared row by row (text and
// integers equal, floats to a relative 1e-9, in the query's order). Run it with run.sh.
//   TPCH_SF       comma-separated scale factors (default 1)
//   TPCH_DIR      where the data are made and kept, one folder per scale factor (/tmp/korvi_tpch)
//   TPCH_THREADS  comma-separated thread counts (default: all cores, 2, 1)
//   TPCH_REPS     rounds (default 3)
//   TPCH_ONLY     comma-separated queries to run (say q01,q13)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, "../..");
const require = createRequire(process.env.PEERS_MODULES ? path.join(process.env.PEERS_MODULES, "x.js") : import.meta.url);
const base = process.env.TPCH_DIR || "/tmp/korvi_tpch";
const sfs = (process.env.TPCH_SF || "1").split(",");
const cores = os.cpus().length;
const threads = (process.env.TPCH_THREADS || `${cores},2,1`).split(",").map(Number);
const REPS = Number(process.env.TPCH_REPS || 3);
const TABLES = ["region", "nation", "supplier", "customer", "part", "partsupp", "orders", "lineitem"];

// the standard SQL text of each query, by name
const sql = {};
{
  const parts = fs.readFileSync(path.join(here, "queries.sql"), "utf8").split(/^-- (q\d\d)\n/m);
  for (let i = 1; i < parts.length; i += 2) sql[parts[i]] = parts[i + 1].trim().replace(/;$/, "");
}
const names = Object.keys(sql).filter((q) => !process.env.TPCH_ONLY || process.env.TPCH_ONLY.split(",").includes(q));
const med = (a) => { const v = a.filter((x) => x != null).sort((x, y) => x - y); return v.length ? v[v.length >> 1] : null; };
const fmt = (v) => (v == null ? "n/a" : v < 10 ? v.toFixed(2) : v < 100 ? v.toFixed(1) : v.toFixed(0));

function data(sf) {
  const d = path.join(base, `sf${sf}`);
  if (!fs.existsSync(path.join(d, "lineitem.csv"))) {
    console.error(`generating scale factor ${sf} into ${d}`);
    const p = spawnSync(process.env.PYTHON || "python3", [path.join(here, "gen.py"), sf, d], { stdio: "inherit" });
    if (p.status) throw new Error("gen.py failed");
  }
  return d;
}

// ---- Korvi: one REPL process, each statement one output block (-t) -----------------------------
// gives {load, first: {q: ms}, repeat: {q: ms}}, writing the answers as JSON into ans when given
function korvi(d, th, ans) {
  const timed = (s) => `s:\`t[];${s};0.001*\`t[]-s`;
  const lines = [`\\l ${path.join(here, "queries.k")}`, timed(`tpchload "${d}"`)];
  for (const q of names) {
    lines.push(timed(`a:${q}[]`), timed(`a:${q}[]`));
    if (ans) lines.push(`"${ans}/${q}.json" 0: ,\`j a`);
  }
  const p = spawnSync(path.join(top, "build/korvi"), ["-t"], {
    input: lines.join("\n") + "\n", encoding: "utf8", maxBuffer: 1 << 28,
    env: { ...process.env, KORVI_THREADS: String(th), KORVI_HOME: path.join(top, "lib"), KORVI_DIAG: "0" },
  });
  const out = p.stdout.split("\x1e\n").map((b) => (/^[\d.]+\n?$/.test(b) ? Number(b) : null));
  const r = { load: out[1], first: {}, repeat: {} };
  const per = ans ? 3 : 2;
  names.forEach((q, i) => {
    r.first[q] = out[2 + i * per];
    r.repeat[q] = out[3 + i * per];
    if (r.first[q] == null || r.repeat[q] == null) console.error(`korvi/${th} ${q}: failed ${(p.stdout.split("\x1e\n")[2 + i * per] || "").slice(0, 300)}`);
  });
  return r;
}

function korviAnswers(ans) {
  const a = {};
  for (const q of names) {
    const f = path.join(ans, `${q}.json`);
    a[q] = fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, "utf8")).map((r) => Object.values(r)) : null;
  }
  return a;
}

// ---- DuckDB: a process of its own per round, tables read from the same files -----------------------
async function duckdbChild(d, th, withAnswers) {
  const duck = require("@duckdb/node-api");
  const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
  await c.run(`SET threads = ${th}`);
  let s = performance.now();
  for (const t of TABLES) await c.run(`CREATE TABLE ${t} AS SELECT * FROM read_csv('${d}/${t}.csv')`);
  const r = { load: performance.now() - s, first: {}, repeat: {}, answers: {} };
  for (const q of names) {
    let rd;
    for (const k of ["first", "repeat"]) {
      s = performance.now();
      rd = await c.runAndReadAll(sql[q]);
      r[k][q] = performance.now() - s;
    }
    if (withAnswers) r.answers[q] = rd.getRowsJson();
  }
  return r;
}

function duckdb(d, th, withAnswers) {
  const p = spawnSync(process.execPath, [fileURLToPath(import.meta.url), "--duckdb", d, String(th), withAnswers ? "1" : "0"], {
    encoding: "utf8", maxBuffer: 1 << 28, env: process.env,
  });
  try { return JSON.parse(p.stdout); } catch {
    console.error("duckdb", th, p.status, p.signal, (p.stderr || "").slice(0, 400));
    return { load: null, first: {}, repeat: {}, answers: {} };
  }
}

// ---- the answers compared --------------------------------------------------------------------------
function same(a, b) {
  if (b === null && a === 0) return true; // a sum of no rows: 0 in Korvi, NULL in SQL
  const na = typeof a === "number" || (typeof a === "string" && typeof b === "number");
  const nb = typeof b === "number" || (typeof b === "string" && typeof a === "number");
  if (na && nb) {
    const x = Number(a), y = Number(b);
    return x === y || Math.abs(x - y) <= 1e-9 * Math.max(Math.abs(x), Math.abs(y));
  }
  return String(a) === String(b);
}

function differ(k, s) {
  if (!k) return "no Korvi answer";
  if (!s) return "no DuckDB answer";
  if (k.length !== s.length) return `${k.length} rows against ${s.length}`;
  for (let i = 0; i < k.length; i++) {
    if (k[i].length !== s[i].length || !k[i].every((v, j) => same(v, s[i][j])))
      return `row ${i}: ${JSON.stringify(k[i])} against ${JSON.stringify(s[i])}`;
  }
  return null;
}

async function main() {
  if (process.argv[2] === "--duckdb")
    return process.stdout.write(JSON.stringify(await duckdbChild(process.argv[3], Number(process.argv[4]), process.argv[5] === "1")));
  let bad = 0;
  for (const sf of sfs) {
    const d = data(sf);
    const ans = path.join(d, "korvi_answers");
    fs.mkdirSync(ans, { recursive: true });
    for (const th of threads) {
      const K = [], D = [];
      for (let r = 0; r < REPS; r++) {
        K.push(korvi(d, th, r === 0 ? ans : null));
        D.push(duckdb(d, th, r === 0));
        if (r === 0) {
          const ka = korviAnswers(ans);
          for (const q of names) {
            const why = differ(ka[q], D[0].answers[q]);
            if (why) { bad++; console.log(`SF ${sf}, ${th} threads, ${q}: answers differ: ${why.slice(0, 600)}`); }
          }
        }
      }
      const m = (E, k, q) => med(E.map((e) => (q ? e[k][q] : e[k])));
      const ratio = (a, b) => (a == null || b == null ? "n/a" : (a / b).toFixed(2));
      console.log(`\nSF ${sf}, ${th} thread${th > 1 ? "s" : ""}${th === cores ? " (all cores)" : ""}: ms, medians of ${REPS} rounds; ratio Korvi/DuckDB`);
      console.log(["query", "korvi first", "repeat", "duckdb first", "repeat", "ratio first", "repeat"].map((h, i) => (i ? h.padStart(13) : h.padEnd(6))).join(""));
      const row = (n, kf, kr, df, dr) =>
        console.log([n.padEnd(6), fmt(kf), fmt(kr), fmt(df), fmt(dr), ratio(kf, df), ratio(kr, dr)].map((v, i) => (i ? String(v).padStart(13) : v)).join(""));
      for (const q of names) row(q, m(K, "first", q), m(K, "repeat", q), m(D, "first", q), m(D, "repeat", q));
      const sum = (E, k) => med(E.map((e) => names.reduce((s, q) => (s == null || e[k][q] == null ? null : s + e[k][q]), 0)));
      row("all", sum(K, "first"), sum(K, "repeat"), sum(D, "first"), sum(D, "repeat"));
      row("load", m(K, "load"), null, m(D, "load"), null);
    }
  }
  console.log(bad ? `\n${bad} answers differ` : "\nevery answer equal between the engines");
  process.exitCode = bad ? 1 : 0;
}

main();
