10 REM ask.bas: INPUT with a prompt, numbers and text
20 INPUT "What is your name"; N$
30 IF N$ = "" THEN N$ = "stranger"
40 INPUT "How old are you"; A
50 PRINT "Hello, "; N$; "."
60 IF A > 0 THEN PRINT "In ten years you will be "; A + 10; " years old."
70 LINE INPUT "A line with commas, quotes and all: "; L$
80 PRINT "You typed "; LEN(L$); " characters: "; L$
