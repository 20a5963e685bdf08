/* The bm7 benchmark in C, compiled with -O2: the limit an interpreter can
   approach. Single precision as in the BASIC program, the GOSUB a call that
   is not inlined; R comes from the command line (default 1, as in bm7.bas). */
#include <stdio.h>
#include <stdlib.h>

static __attribute__((noinline)) void Subroutine(void) { __asm__ volatile(""); }

int main(int argc, char** argv) {
  int r = argc > 1 ? atoi(argv[1]) : 1;
  volatile float m[6] = {0};
  float a = 0, k = 0;
  for (float j = 1; j <= r; j = j + 1) {
    k = 0;
    do {
      k = k + 1;
      a = k / 2 * 3 + 4 - 5;
      Subroutine();
      for (float l = 1; l <= 5; l = l + 1) m[(int)l] = a;
    } while (k < 50000);
  }
  printf("CHECKSUM\n%g\n", m[1] + m[5]);
  return 0;
}
