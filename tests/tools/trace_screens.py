#!/usr/bin/env python3
# Writes the cases of tests/cases/trace_panes.cases: the trace build's screens
# worked out from the layout of its panes and the order of its trace lines.
#   python3 tests/tools/trace_screens.py > tests/cases/trace_panes.cases
# Expected trace-build screens, from the layout of the panes: program pane
# columns 1-45, divider B3h at 46, trace pane 47-80 on rows 1-22; status row 23
# of C4h with C1h at 46, "Speed : %c" at 5 and "Level : %c" at 20; line pane
# rows 24-25. Dump: each row up to its last non-blank, UTF-8.
V, H, J = '\u2502', '\u2500', '\u2534'
def tabbed(pieces):
    s = ''
    for p in pieces:
        if p == '\t':
            col = len(s) + 1
            s = s.ljust(col + 8 - col % 8 - 1)
        else:
            s += p
    return s
def screen(program, trace, speed, level, line24='', line25=''):
    rows = []
    for r in range(22):
        left = program[r] if r < len(program) else ''
        right = trace[r] if r < len(trace) else ''
        rows.append((left.ljust(45) + V + right).rstrip(' '))
    status = [H] * 80
    status[45] = J
    for i, ch in enumerate('Speed : ' + speed): status[4 + i] = ch
    for i, ch in enumerate('Level : ' + level): status[19 + i] = ch
    rows.append(''.join(status))
    rows.append(line24.rstrip(' '))
    rows.append(line25.rstrip(' '))
    return '\n'.join(rows) + '\n'
def token(text, cls):
    return tabbed(['  Token : ', text, '\t', '[' + cls + ']'])
START = ['Start Processing', 'Initialize Symbol Table', 'Load File : PROG.BAS', 'Scan for Labels and DATA', 'Begin Program Execution...']
B = 'ZANTIC ver 4.6'
BANNER = 'ZANTIC ver 4.6  trace build for Linux'
out = []
def case(name, program, hostargs, screen_text, input_=None, output=None, status=0, stderr=None, banner=True):
    out.append('=== ' + name)
    out.append('tool: zantic-trace')
    out.append('host-args: ' + hostargs + ' --screen-text=SCREEN.TXT')
    if not banner: out.append('banner: no')
    out.append('program:')
    out.extend(program)
    if input_ is not None:
        out.append('input:')
        out.append(input_)
    if output is not None:
        out.append('output:')
        out.extend(output)
    if stderr is not None:
        out.append('stderr:')
        out.extend(stderr)
    out.append('status: %d' % status)
    out.append('expect-file-raw: SCREEN.TXT')
    out.append(screen_text[:-1])
    out.append('end-file')
    out.append('')

prog = ['10 PRINT 1']
lines = ('[1] 10 PRINT 1', '[1]  PRINT 1')
levelA = START + ['Command : PRINT']
case('level A: start-up steps and the statement, the program pane, the line pane', prog,
     '--trace-speed=0 --trace-level=A',
     screen([BANNER, '1'], levelA, '0', 'A', *lines), output=['1'],
     stderr=levelA)
levelB = START + ['Command : PRINT', ' Get Numeric Expression']
case('level B: the expressions too', prog, '--trace-speed=0 --trace-level=b',
     screen([BANNER, '1'], levelB, '0', 'B', *lines), output=['1'])
levelC = START + [token('10', 'Number'), token('PRINT', 'Command'), 'Command : PRINT', token('1', 'Number'),
                  ' Get Numeric Expression', token('1', 'Number'), token('EOL', 'Delimiter'), token('EOL', 'Delimiter'),
                  token('', '')]
case('level C: every token, the line end as EOL, the end of the text with empty brackets', prog,
     '--trace-speed=0', screen([BANNER, '1'], levelC, '0', 'C', *lines), output=['1'],
     stderr=levelC)
# keys: six dropped keys, then b at the seventh trace line (the token PRINT)
keysB = START + [token('10', 'Number'), token('PRINT', 'Command'), 'Command : PRINT', ' Get Numeric Expression']
case('keys: others dropped, b at the end of the seventh trace line leaves statements and expressions', prog,
     '--trace-speed=0', screen([BANNER, '1'], keysB, '0', 'B', *lines), input_='xxxxxxb\\c', output=['1'])
# space pauses; the key that ends the pause is dropped (a 7 would slow the run down)
case('keys: space pauses, the next key is dropped and the speed comes back', prog,
     '--trace-speed=0 --trace-level=A', screen([BANNER, '1'], levelA, '0', 'A', *lines), input_=' 7\\c', output=['1'])
# a digit at the sixth trace line (Command : PRINT) sets the speed shown
case('keys: a digit sets the speed shown on the status row', prog,
     '--trace-speed=0 --trace-level=A', screen([BANNER, '1'], levelA, '1', 'A', *lines), input_='xxxxx1\\c', output=['1'])
case('keys: Escape at the first trace line ends the run at once with status 1', prog,
     '--trace-speed=0', screen([], ['Start Processing'], '0', 'C'), input_='\\x1B\\c', status=1, banner=False)
# a line longer than 78 characters: its first 78 show after "[1] ", wrapping
long = '10 REM ' + 'ABCDEFGHIJ' * 9
shown = '[1] ' + long[2:][:78]
case('the line pane shows the first 78 characters of a long line, wrapped within the pane', [long],
     '--trace-speed=0 --trace-level=A',
     screen([BANNER], START + ['Command : REM'], '0', 'A', shown[:80], shown[80:]), output=[])
# a program that prints more lines than the pane has rows scrolls within it
many = ['10 FOR I = 1 TO 25', '20 PRINT I', '30 NEXT I']
printed = [str(i) for i in range(1, 26)]
pane = ([BANNER] + printed)[-21:] + ['']
cmds = START + ['Command : FOR'] + ['Command : PRINT', 'Command : NEXT'] * 25
case('the program pane and the trace pane scroll within themselves', many,
     '--trace-speed=0 --trace-level=A', screen(pane, cmds[-21:] + [''], '0', 'A', '[3] 30 NEXT I', '[3]  NEXT I'),
     output=printed)
case('CLS clears the program pane only, the trace pane and the rest stay', ['10 PRINT "gone"', '20 CLS', '30 PRINT "kept";'],
     '--trace-speed=0 --trace-level=A',
     screen(['kept'], START + ['Command : PRINT', 'Command : CLS', 'Command : PRINT'], '0', 'A',
            '[3] 30 PRINT "kept";', '[3]  PRINT "kept";'), output=['gone', 'kept\\c'])
print('# The trace build\'s screen panes, compared with the screens worked out from')
print('# the layout: program pane, divider, trace pane, status row and line pane.')
print('# Every case starts at speed 0, so that the trace lines do not wait.')
print('# Written by tests/tools/trace_screens.py.')
print()
print('\n'.join(out))
