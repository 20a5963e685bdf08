10 REM ZANTIC demo: a small report from DATA lines
20 PRINT "ZANTIC demo on "; DATE$
30 PRINT STRING$(36, 61)
40 DIM N$(5), S(5)
50 FOR I = 1 TO 5
60 READ N$(I), S(I)
70 T = T + S(I)
80 NEXT I
90 PRINT "Name", "Score", "Bar"
100 FOR I = 1 TO 5
110 PRINT N$(I), S(I), STRING$(S(I) \ 5, 35)
120 NEXT I
130 PRINT STRING$(36, 45)
140 PRINT USING "Average %6.2f"; T / 5
150 REM The best score, found with WHILE
160 B = 1: I = 2
170 WHILE I <= 5
180 IF S(I) > S(B) THEN B = I
190 INCR(I)
200 WEND
210 PRINT "Best: "; UCASE$(N$(B)); " with "; S(B)
220 PRINT "Reversed: "; REVERSE$(N$(B))
230 GOSUB 300
240 END
300 REM Powers of two and a square root
305 NUMFMT = "% g"
310 FOR P = 0 TO 10 STEP 2: PRINT 2 ^ P;: NEXT P: PRINT
320 PRINT "SQR(2) ="; SQR(2); "  PI ="; PI
330 RETURN
400 DATA "Ada", 91, "Brian", 78, "Carla", 66
410 DATA "Dennis", 84, "Edsger", 95
