/ ipc.k: the message handlers of the IPC server (.z.pg, .z.ps, .z.po, .z.pc, .z.ts) arrive
/ with the IPC event loop
