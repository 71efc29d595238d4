// engine_lock.h: the one engine lock that serialises the C ABI entries. It is re-entrant on
// the thread that holds it, so a C function called from inside an evaluation may call back in.
#pragma once

void eng_lock();
void eng_unlock();
struct EngineLock {  // held for the scope of one C ABI entry
  EngineLock() { eng_lock(); }
  ~EngineLock() { eng_unlock(); }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;
};
