/ ipc.k: the message handlers of the IPC server. A peer's request (.z.pg, answered) and its
/ asynchronous messages (.z.ps) are evaluated by qvalue: text as source, a list as a call;
/ opening (.z.po) and closing (.z.pc, with the handle of a connection accepted here or opened
/ here whose peer went) a connection and the timer tick (.z.ts) do nothing until a program
/ sets them. The engine serves peers' text with the shell fallback off.
.z.pg:{qvalue x}
.z.ps:{qvalue x}
.z.po:{}
.z.pc:{}
.z.ts:{}
