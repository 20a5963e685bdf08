10 REM guess.bas: guess the number, a small game (fits a Portfolio's 40 columns)
20 RANDOMIZE
30 N = INT(RND * 100) + 1: T = 0
40 PRINT "I think of a number, 1 to 100."
50 REPEAT
60 INPUT "Your guess"; G
70 INCR(T)
80 IF G < N THEN PRINT "Too small."
90 IF G > N THEN PRINT "Too big."
100 UNTIL G = N OR T = 10
110 IF G = N THEN PRINT "Right, in "; T; " guesses!" ELSE PRINT "It was "; N
120 INPUT "Again (Y/N)"; A$
130 IF UCASE$(LEFT$(A$, 1)) = "Y" THEN 30
