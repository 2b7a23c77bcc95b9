/* A service for tests of the supervised-daemon service manager. It appends a line to the file
 * named by its first argument each time it starts, then acts as its second argument says:
 *   run     reports Running to $OV_SERVICE_STATUS_FILE, and on SIGTERM reports StopPending,
 *           then exits with 0
 *   crash   exits with 1 at once
 *   pending never reports anything, and exits with 0 on SIGTERM */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void report(const char* state) {
  const char* path = getenv("OV_SERVICE_STATUS_FILE");
  if (!path) return;
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.svc", path);
  FILE* file = fopen(temp, "w");
  if (!file) return;
  fprintf(file, "%s\n", state);
  fclose(file);
  rename(temp, path);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FILE* starts = fopen(argv[1], "a");
  if (starts) {
    fprintf(starts, "started\n");
    fclose(starts);
  }
  if (strcmp(argv[2], "crash") == 0) return 1;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, NULL);
  if (strcmp(argv[2], "run") == 0) report("Running");
  int sig = 0;
  sigwait(&set, &sig);
  if (strcmp(argv[2], "run") == 0) {
    report("StopPending");
    usleep(50000);
  }
  return 0;
}
