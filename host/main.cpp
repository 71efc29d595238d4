// main.cpp: the korvi REPL host program. Boots the engine and reads statements from
// standard input until end of input.
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (isatty(0)) printf("Korvi 2.9.0\n");
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
  }
  return 0;
}
