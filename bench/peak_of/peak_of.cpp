// kvpeak PROGRAM [ARGUMENT ...]: runs the program and prints the most memory that it held, in KiB.
//
// A process keeps the peak of the memory it had before it came to run another program. One that the benchmark
// starts would count the benchmark's own memory as well, so the benchmark starts this small program, whose
// child then runs the one measured.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kvpeak PROGRAM [ARGUMENT ...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    // What the program prints is not the answer.
    const int nothing = open("/dev/null", O_WRONLY);
    if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
