// ipc.h: own serialisation, the kdb+ IPC codec, the handle table with its event loop, and the
// message log: what the parts of the interchange folder call of one another.
#pragma once
#include "runtime/k.h"
#include "interchange/encbuf.h"

// ---- own serialisation ----------------------------------------------------------------------
// engine type -> ser type byte, and back (0: invalid)
static inline uint8_t sert(int t) { return (uint8_t)(t < 11 ? t : t < 18 ? t + 22 : t - 7); }
static inline int dest(uint8_t b) {
  if (b == 0 || b >= 40) return 0;
  return b <= 10 ? b : b <= 32 ? b + 7 : b - 22;
}
K ser8(K x);                          // builtin ser: x (consumed) as a blob
K des9(K x);                          // builtin des: the value of a blob (consumed)
K ser_cap(K x, uint64_t limit);       // ser8 with another byte limit (tests force 'limit)
// whether the attribute code holds for a decoded vector (the attribute code's check)
int atok(K x, int code);
// shapes a decoder accepts: a dict of two counted values of one count, a table of a symbol
// vector of names and as many vector columns of one length; borrow both
bool dict_ok(K keys, K vals);
bool table_ok(K names, K cols);
// release a list block whose first `filled` slots hold items (the rest are raw)
void free_partial(K blk, uint32_t filled);

// ---- kdb+ IPC codec -------------------------------------------------------------------------
enum : uint64_t { QMSG_MAX = 0x7fffffff };  // largest message: its length field is a signed i32
K qser(K x, int32_t type);            // message of message type 0/1/2; borrows x
K qser_cap(K x, int32_t type, uint64_t limit);
K qdes(K x);                          // value of a message (char vector, consumed)
K qdec(rd_cur* c, int depth);         // one value at the cursor
void qenc(enc_buf* b, K x, int depth); // one value appended to b
K qunz(K msg);                        // decompressed copy of a compressed message, or 0
// a cursor error as the engine error it raises: 'nyi for EB_NYI, the peer's text for EB_PEER
// (already set), 'domain otherwise; returns 0
K qderr(int32_t code);

// ---- handles, connections, event loop ---------------------------------------------------------
enum { QH_MAX = 4096 };
// kind per descriptor: 0 none, 1 client, 2 served, 3 log file, 4 a client whose connection
// ended: its number stays taken (by a placeholder descriptor) until qhc releases it, so that
// the program's stale handle can never reach a later connection that would get the number
enum : uint8_t { QK_CLIENT = 1, QK_SERVED = 2, QK_LOG = 3, QK_GONE = 4 };
extern uint8_t qhk[QH_MAX];
extern int32_t qls, qlp;              // listening socket (-1 none) and its port
extern int64_t qtp, qtn;              // timer period (ms, 0 off) and next tick (ms since 1970)
extern uint8_t sys_shell_on;          // the shell fallback of unknown system commands
extern uint8_t sys_peer_eval;         // a peer's message evaluated as it stands: no exit
extern int32_t ipc_silence_ms;        // silence that drops a peer mid-handshake or mid-message
extern int32_t ipc_read_ms;           // deadline of a served peer's whole handshake or message
extern int32_t ipc_write_ms;          // a write to a served peer that makes no progress
extern int64_t ipc_queue_max;         // bytes a served peer's output queue may hold
extern int64_t ipc_queue_total;       // bytes all served peers' queues may hold together (0: default)
int64_t qtotal_max();                 // that limit: the setting, or 4 GiB or half the memory
extern int k_stop;                    // a stop request (Ctrl-C) is pending
K qhap(int32_t h, K x);               // an int h applied to x (x consumed)
K qhopen(K x);                        // builtin qho
K qhclose(K x);                       // builtin qhc
// 1 sent (or queued; an asynchronous message to a served peer whose queue would pass its limit,
// or make all queues pass theirs while it holds the most, drops that peer instead), 0 write
// failed, -1 not serialisable (x borrowed)
int qsnd(int fd, K x, int32_t type);
K qrcv(int fd, int* type);            // wait for one message; type 255 when the connection is gone
void qshare_drop();                   // forget the last queued message that qsnd shares
// forget a connection, and run .z.pc with its handle: a served one is closed, a client one
// is kept as QK_GONE
void qdrop(int fd);
bool qsnde(int fd, const char* text); // error response; false when the connection failed
void qerrp(const char* cb, int fd);   // report callback cb's failure (on handle fd > 0), clear it
// the server's one line (standard error, time-stamped) for a connection it drops, and why
void qnote(int fd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void errline(char* out, size_t cap);   // first line of the pending error, without its quote
void cbq(K* slot, const char* src, K x);  // a callback of the loop whose failure is dropped
void qserve_msg(int fd, int type, K v);  // .z.ps / .z.pg for a message that arrived on fd

// ---- connections: what arrived of a handshake or message, and what waits to be sent ----------
// The loop's clock (ms) runs only while the event loop itself waits for and moves bytes; it
// stands still while callbacks run and outside the loop, so the deadlines of the peers, which it
// measures, never count time spent serving others. qclock_run starts or stops it and says
// whether it ran; QClockHold stops it for a scope.
int64_t qclock();
bool qclock_run(bool on);
struct QClockHold {
  bool was;
  QClockHold() { was = qclock_run(false); }
  ~QClockHold() { qclock_run(was); }
};
// a connection accepted from addr (IPv4, host order), or handed over, waits in the loop for its
// handshake; qwaiting tells whether fd still does
void qtake(int fd, uint32_t addr);
bool qwaiting(int fd);
void qconn_free(int fd);               // forget fd's input and queue (the descriptor stays open)
uint32_t qconn_gen(int fd);            // changes whenever fd's connection is forgotten or made
// Reads what fd's peer has sent, without waiting, up to the end of the handshake or message
// being read: QR_MORE (more must come), QR_HELLO (a whole handshake: qhello gives it), QR_MSG (a
// whole message: qmsg gives it), QR_GONE (end of file, a read error, a handshake without its
// NUL in 1024 bytes, or a bad header, which raises 'domain).
enum { QR_GONE = -1, QR_MORE = 0, QR_HELLO = 1, QR_MSG = 2 };
int qread(int fd);
// the credentials and capability byte of the handshake read, and the peer's address; from now
// on the connection reads messages
const char* qhello(int fd, uint32_t* addr);
K qmsg(int fd, int* type);             // the whole message read; the next one may begin
// queue the message m (consumed) for fd and send what the socket takes now; with `wait`, send
// it all, waiting for the peer (a served peer that takes nothing for the write deadline, or a
// stop request, ends the wait). False when the connection failed, or when fd, a served peer,
// is to be dropped for its queue: its own limit, or the total one when it holds the most (a
// peer holding more is dropped instead).
bool qput(int fd, K m, bool wait);
int qflush(int fd);                    // send without waiting: 1 all sent, 0 some left, -1 failed
bool qpending(int fd);                 // output waits in fd's queue
// every queue sent, waiting for each peer as a synchronous send does (one that fails is
// dropped): what the loop owes its peers when it stops serving
void qdrain();
// the memory of drained queues given back, when they drained far enough since the last time:
// what the loop does between steps
void qtrim_run();
// the loop-clock time by which fd's connection must make progress, else it is dropped: its
// handshake or message under way (or a handshake not begun) against the read deadline and the
// silence limit, its queue against the write deadline; -1 when nothing is due. With `why`, the
// limit that falls due then, and its length in ms.
int64_t qdue(int fd, const char** why = 0, int* ms = 0);
// the events the loop waits for on fd: POLLIN, or POLLOUT while its queue holds output (no
// more is read from a peer until it has taken its answers); 0 for no connection. A connection
// record left behind by a descriptor closed elsewhere is forgotten here.
short qwatch(int fd);

// a peer at this IPv4 address (host order) may be served: one of this machine's, or any when a
// connection check is installed or KORVI_IPC_OPEN=1
bool ipc_outside_ok(uint32_t addr);
// One step: wait for the first of the timer, a connection, a message, room for queued output or
// (when watched) standard input, at most max_ms (negative: no limit), and serve what came. 1
// when standard input is readable or poll failed.
int qstep(bool watch_stdin, int64_t max_ms);
void qidle();                         // one event-loop step (returns when stdin is readable)
// serve the listener, the connections and the timer, without watching standard input, for at
// most ms milliseconds (negative: until there is neither a listener nor a timer)
void qserve(int64_t ms);
// the whole buffer, EINTR retried, no SIGPIPE; on a socket, false when no byte could be written
// for progress_ms (when positive)
bool wall(int fd, const void* p, uint64_t n, int progress_ms = 0);
int64_t now_ms();                     // wall clock, ms since 1970
int64_t steady_ms();                  // monotonic clock, ms
int ms_until(int64_t end);            // poll time-out until a monotonic deadline; -1 when passed

// ---- message log --------------------------------------------------------------------------------
K qpath(K x);                         // path argument as a NUL-terminated char vector (consumed)
K qreplay(K x);                       // -11!
// replay (n >= 0: the first n; -2: count only; other negatives: all) of log bytes in memory
K qrpl_mem(const uint8_t* p, uint64_t len, int64_t n);
K qlog_append(int fd, K x);           // a kind-3 handle applied to x (x consumed)
// bytes of a log that end with its last whole record (all of them when none is torn)
uint64_t qlog_whole(const uint8_t* d, uint64_t len);
// the writer's lock of a log opened for appending, taken; a torn last record cut (and said on
// stderr) when no other handle has the log open for writing; 0 when the log cannot be read
int qlog_mend(const char* path, int fd);
extern uint64_t qlog_window;          // bytes of a log read at a time (tests make it small)
K qlog0(K x);
K qhdel(K x);
K qtzo(K x);
