/* The sieve benchmark in C, compiled with -O2: the limit an interpreter can
   approach. Single precision as in the BASIC program; R comes from the
   command line (default 8, the R of sieve.bas). */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  int r = argc > 1 ? atoi(argv[1]) : 8;
  static volatile float f[8192];
  float s = 8190, c = 0;
  for (float j = 1; j <= r; j = j + 1) {
    c = 0;
    for (float i = 0; i <= s; i = i + 1) f[(int)i] = 1;
    for (float i = 0; i <= s; i = i + 1) {
      if (f[(int)i] == 0) continue;
      float p = i + i + 3;
      if (i + p <= s) {
        for (float k = i + p; k <= s; k = k + p) f[(int)k] = 0;
      }
      c = c + 1;
    }
  }
  printf("CHECKSUM\n%g\n", c);
  return 0;
}
