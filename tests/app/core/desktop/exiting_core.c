/* A stand-in for the core, told by its one argument (where the core takes its address) what
 * to do:
 *   wait               waits to be killed
 *   exit               exits with code 3
 *   main-thread-exits  its main thread ends while another lives on until killed: the process
 *                      is on its way out but cannot be reaped yet */
#define _GNU_SOURCE
#include <pthread.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static void* linger(void* unused) {
  (void)unused;
  for (;;) pause();
  return NULL;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "wait";
  if (strcmp(mode, "exit") == 0) return 3;
  if (strcmp(mode, "main-thread-exits") == 0) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, linger, NULL) != 0) return 1;
    syscall(SYS_exit, 0); /* this thread alone, unlike exit() */
  }
  for (;;) pause();
}
