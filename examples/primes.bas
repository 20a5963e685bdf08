10 REM primes.bas: the primes below 1000 by the sieve, ten to a line
20 DIM P(1000)
30 FOR I = 2 TO 31
40 IF P(I) THEN 70
50 FOR J = I * I TO 1000 STEP I: P(J) = 1: NEXT J
70 NEXT I
80 FOR I = 2 TO 999
90 IF P(I) = 0 THEN PRINT USING "%5.0f"; I;: INCR(C): IF C % 10 = 0 THEN PRINT
100 NEXT I
110 PRINT: PRINT C; "primes"
