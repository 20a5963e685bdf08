10 REM errors.bas: error trapping with ON ERROR, ERR, ERL, ERMSG$ and RESUME
20 ON ERROR GOTO 500
30 S = 1: PRINT "1 / 0 gives";
40 X = 1 / 0
50 S = 2: PRINT "Opening a file that is not there gives";
60 OPEN "I", 1, "NO-SUCH.TXT"
70 S = 3: PRINT "An error of our own gives";
80 ERROR 5
90 S = 4: PRINT "A subscript beyond its DIM gives";
100 DIM A(3): A(4) = 1
110 PRINT "All caught; the program runs on to its end."
120 END
500 REM The handler: tell, then go on with the next step (RESUME needs a line)
510 PRINT " error "; ERR; " ("; ERMSG$; ") in line "; ERL
520 ON S GOTO 530, 540, 550, 560
530 RESUME 50
540 RESUME 70
550 RESUME 90
560 RESUME 110
