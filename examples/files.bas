10 REM files.bas: write a file of records, read it back, add to it
20 OPEN "O", 1, "SCORES.TXT"
30 FOR I = 1 TO 3
40 READ N$, S
50 WRITE #1, N$, S
60 NEXT I
70 CLOSE 1
80 OPEN "A", 1, "SCORES.TXT"
90 WRITE #1, "Dennis", 84
100 CLOSE 1
120 OPEN "I", 1, "SCORES.TXT"
130 WHILE NOT EOF(1)
140 INPUT #1, N$, S
150 T = T + S: C = C + 1
160 PRINT N$, S
170 WEND
180 CLOSE 1
190 PRINT "Average: "; T / C
200 OPEN "I", 1, "SCORES.TXT"
210 LINE INPUT #1, L$: PRINT "The first line as it stands: "; L$
220 CLOSE 1
230 KILL "SCORES.TXT"
240 DATA "Ada", 91, "Brian", 78, "Carla", 66
