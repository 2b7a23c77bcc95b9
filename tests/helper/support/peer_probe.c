/* Connects to a loopback port as another account and sends one request:
 *   peer_probe PORT UID
 * drops to UID (and its group of the same number) when given, then prints the number of
 * bytes the server answered before it closed the connection, or -1 when it could not
 * connect. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int port = atoi(argv[1]);
  int uid = atoi(argv[2]);
  if (uid >= 0) {
    if (setgroups(0, NULL) != 0 || setgid((gid_t)uid) != 0 || setuid((uid_t)uid) != 0) {
      perror("drop privileges");
      return 3;
    }
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    printf("-1\n");
    return 0;
  }
  const char request[] = "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (write(fd, request, sizeof request - 1) < 0) {
    printf("0\n");
    return 0;
  }
  long total = 0;
  char buffer[4096];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    total += n;
  }
  printf("%ld\n", total);
  return 0;
}
