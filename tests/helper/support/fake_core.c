/* A stand-in for the proxy core in tests. It does what the file "fake_core.mode" in its
 * working directory says, one command a line, then waits to be killed:
 *   stderr TEXT       writes TEXT to standard error ("\r", "\n", "\\" and "\xHH" escapes)
 *   report            writes "pid=P pgid=G pdeathsig=S fds=N arg=A cwd=C" and a line feed,
 *                     N being the open descriptors above 2 but its own
 *   child             starts a child in its process group that sleeps; writes "child=PID"
 *   setsid-child      starts a child that leaves for a session (and group) of its own and
 *                     sleeps; writes "setsid-child=PID" once it has left
 *   exit N            exits with code N
 *   close-stderr      closes standard error
 *   connect PORT      connects to 127.0.0.1:PORT and keeps the connection; writes "connected"
 * Without the file it only waits. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void writeUnescaped(const char* text) {
  char out[65536];
  size_t n = 0;
  for (size_t i = 0; text[i] && n < sizeof out; ++i) {
    if (text[i] == '\\' && text[i + 1]) {
      char e = text[++i];
      if (e == 'r') out[n++] = '\r';
      else if (e == 'n') out[n++] = '\n';
      else if (e == '\\') out[n++] = '\\';
      else if (e == 'x' && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
        out[n++] = (char)(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
      }
    } else {
      out[n++] = text[i];
    }
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(2, out + done, n - done);
    if (w <= 0) break;
    done += (size_t)w;
  }
}

static int openDescriptorsAbove2(int own) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    int fd = atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(dir) && fd != own) ++count;
  }
  closedir(dir);
  return count;
}

int main(int argc, char** argv) {
  FILE* mode = fopen("fake_core.mode", "r");
  if (mode) {
    char line[65536];
    while (fgets(line, sizeof line, mode)) {
      line[strcspn(line, "\n")] = '\0';
      if (strncmp(line, "stderr ", 7) == 0) {
        writeUnescaped(line + 7);
      } else if (strcmp(line, "report") == 0) {
        int sig = 0;
        prctl(PR_GET_PDEATHSIG, &sig);
        char cwd[4096] = "";
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
        fprintf(stderr, "pid=%d pgid=%d pdeathsig=%d fds=%d arg=%s cwd=%s\n", (int)getpid(), (int)getpgrp(), sig,
                openDescriptorsAbove2(fileno(mode)), argc > 1 ? argv[1] : "", cwd);
        fflush(stderr);
      } else if (strcmp(line, "child") == 0) {
        pid_t child = fork();
        if (child == 0) {
          close(2);
          for (;;) pause();
        }
        fprintf(stderr, "child=%d\n", (int)child);
        fflush(stderr);
      } else if (strcmp(line, "setsid-child") == 0) {
        int left[2];
        if (pipe(left) != 0) return 1;
        pid_t child = fork();
        if (child == 0) {
          close(2);
          setsid();
          close(left[1]);
          for (;;) pause();
        }
        close(left[1]);
        char ignored;
        /* The child's end closes once it has called setsid. */
        while (read(left[0], &ignored, 1) > 0) {
        }
        close(left[0]);
        fprintf(stderr, "setsid-child=%d\n", (int)child);
        fflush(stderr);
      } else if (strncmp(line, "exit ", 5) == 0) {
        fclose(mode);
        return atoi(line + 5);
      } else if (strcmp(line, "caps") == 0) {
        /* The account and capability lines of its status, one log line each. */
        FILE* status = fopen("/proc/self/status", "r");
        char entry[512];
        while (status && fgets(entry, sizeof entry, status)) {
          if (strncmp(entry, "Uid:", 4) == 0 || strncmp(entry, "Cap", 3) == 0) fputs(entry, stderr);
        }
        if (status) fclose(status);
        fflush(stderr);
      } else if (strcmp(line, "close-stderr") == 0) {
        close(2);
      } else if (strncmp(line, "connect ", 8) == 0) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons((unsigned short)atoi(line + 8));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr*)&address, sizeof address) == 0) {
          fprintf(stderr, "connected\n");
          fflush(stderr);
        }
      }
    }
    fclose(mode);
  }
  for (;;) pause();
}
