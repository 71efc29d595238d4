/* korvi_ipc.h: the IPC settings and the event-loop entries of libkorvi for embedders and hosts. */
#ifndef KORVI_IPC_H
#define KORVI_IPC_H
#ifdef __cplusplus
extern "C" {
#endif

/* Connection check of the IPC server: called with the credentials a client sent in its
   handshake (user:password, possibly empty) and the peer's IPv4 address ("a.b.c.d"); a
   non-zero answer accepts the connection. NULL (the default) accepts every connection. */
typedef int (*korvi_ipc_check_fn)(const char* credentials, const char* peer);
void korvi_set_ipc_check(korvi_ipc_check_fn fn);

/* Milliseconds a peer may stay silent in the middle of a handshake or a message before its
   connection is dropped (10000 by default; values below 1 restore the default). Returns the
   previous setting. */
int korvi_set_ipc_silence(int ms);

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
