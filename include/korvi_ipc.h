/* korvi_ipc.h: the IPC settings and the event-loop entries of libkorvi for embedders and hosts. */
#ifndef KORVI_IPC_H
#define KORVI_IPC_H
#ifdef __cplusplus
extern "C" {
#endif

/* Connection check of the IPC server: called with the credentials a client sent in its
   handshake (user:password, possibly empty) and the peer's IPv4 address ("a.b.c.d"); a
   non-zero answer accepts the connection. NULL (the default) accepts every connection from
   this machine (127.0.0.0/8) and refuses peers from other addresses (a listener opened with
   \p *:N) unless the environment variable KORVI_IPC_OPEN is 1. */
typedef int (*korvi_ipc_check_fn)(const char* credentials, const char* peer);
void korvi_set_ipc_check(korvi_ipc_check_fn fn);

/* Milliseconds a peer may stay silent in the middle of a handshake or a message before its
   connection is dropped (10000 by default; values below 1 restore the default). Returns the
   previous setting. */
int korvi_set_ipc_silence(int ms);

/* Deadlines of the IPC server for the peers it serves, in milliseconds (10000 by default;
   values below 1 restore the default); each returns the previous setting. The read deadline
   bounds a whole handshake or message from its first byte (a connection whose handshake has
   not begun by then is closed too); the write deadline bounds the wait for a peer to take any
   more of its queued answers. A peer that passes either is dropped (.z.pc runs); the others
   are served meanwhile, as the server never waits on one peer. The deadlines count the time
   the event loop spends waiting for its peers, not the time callbacks run. */
int korvi_set_ipc_read_deadline(int ms);
int korvi_set_ipc_write_deadline(int ms);

/* Bytes of output the IPC server keeps queued for one peer it serves (1 GiB by default; values
   below 1 restore the default); returns the previous setting. The server never waits for a
   peer to read: what it sends to a slow reader (a subscriber that falls behind its updates)
   waits in that peer's queue, and a peer whose queue would pass the limit is dropped (.z.pc
   runs) with one line on standard error. A single message larger than the limit is still
   queued when nothing else waits. */
long long korvi_set_ipc_queue_limit(long long bytes);

/* Bytes of output the IPC server keeps queued for all the peers it serves together (by
   default 4 GiB, or half of the memory the process may have when that is less; values below 1
   restore the default); returns the previous setting. When a message would make the queues
   pass it, the peer with the most output queued, the one that fell furthest behind, is
   dropped (.z.pc runs) with one line on standard error, and so on until they fit; a peer that
   reads what it is sent as fast as it comes holds nothing queued. Both limits count what each
   peer is owed, a message queued for several peers (kept once) for each of them. A single
   message larger than the limit is still queued when nothing else waits. Once the queues
   have drained, the memory their messages took is given back to the system. */
long long korvi_set_ipc_queue_total(long long bytes);

/* One step of the event loop: serves the listener, the connections and the timer until
   standard input is readable. Returns at once when there is neither a listener nor a timer. */
void korvi_idle(void);

/* Serves the listener, the connections and the timer until neither a listener nor a timer is
   left (a host calls it when its input has ended). */
void korvi_serve(void);

#ifdef __cplusplus
}
#endif
#endif
