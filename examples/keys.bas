10 REM keys.bas: INKEY$ and the screen. The arrow keys move the star in a
20 REM field of 40 x 8 (a Portfolio's screen); Q ends. PRINT @ p places the
30 REM text at row p \ 40 and column p MOD 40, counting from 0.
40 FOR R = 0 TO 7: PRINT @ R * 40, SPACE$(40);: NEXT R
50 PRINT @ 0, "Arrows move the star; Q ends.";
60 R = 4: C = 20
70 PRINT @ R * 40 + C, "*";
80 K$ = INKEY$: IF K$ = "" THEN 80
90 PRINT @ R * 40 + C, " ";
100 K = 0: IF LEN(K$) = 2 THEN K = ASC(RIGHT$(K$, 1))
110 IF K = 72 AND R > 1 THEN R = R - 1
120 IF K = 80 AND R < 7 THEN R = R + 1
130 IF K = 75 AND C > 0 THEN C = C - 1
140 IF K = 77 AND C < 39 THEN C = C + 1
150 IF UCASE$(K$) <> "Q" THEN 70
160 PRINT @ 280, "Bye.";
170 PRINT
