#!/usr/bin/env python3
"""Reference model of the ZTCOMP coder, used only to work out expected files.

A slow, plain transcription of the coder as the compressed program file is
defined: the ring of 4096 bytes with 17 mirror bytes, the 256 search trees
with their parent/left/right tables, insertion and deletion, the groups.
It is kept apart from the C++ coder on purpose: tests/unit/lzss_test.cpp
holds the files this script printed, checked by hand where that is feasible.

It also counts which rare paths of the trees an input reaches, and can run
deliberately broken variants ("mutants") so that a test input can be shown
to tell the right coder from a wrong one:

  python3 lzss_reference.py hex 616263          expected file for bytes
  python3 lzss_reference.py case NAME            expected file for a named case
  python3 lzss_reference.py report               paths and mutants for every case
"""

import sys

N = 4096          # ring size
F = 18            # longest match
THRESHOLD = 2     # matches this short are coded as literals
NIL = N


class Coder:
    def __init__(self, mutant=None):
        self.mutant = mutant
        self.ring = [0] * (N + F - 1)
        self.parent = [NIL] * (N + 1)
        self.left = [NIL] * (N + 1)
        self.right = [NIL] * (N + 257)
        self.match_position = 0
        self.match_length = 0
        self.paths = {
            'delete_two_children_deep': 0,   # q is not p's left child
            'delete_two_children_shallow': 0,
            'delete_one_child': 0,
            'insert_full_replace': 0,
            'mirror_write': 0,
            'cut_to_lookahead': 0,
        }

    # Insertion of position r.
    def insert(self, r):
        ring, parent, left, right = self.ring, self.parent, self.left, self.right
        cmp = 1
        p = N + 1 + ring[r]
        left[r] = right[r] = NIL
        self.match_length = 0
        steps = 0
        while True:
            steps += 1
            if steps > N + 1:
                # only a broken variant's tree can hold a cycle
                raise RuntimeError('tree cycle')
            if cmp >= 0:
                if right[p] != NIL:
                    p = right[p]
                else:
                    right[p] = r
                    parent[r] = p
                    return
            else:
                if left[p] != NIL:
                    p = left[p]
                else:
                    left[p] = r
                    parent[r] = p
                    return
            i = 1
            while i < F:
                cmp = ring[r + i] - ring[p + i]
                if cmp != 0:
                    break
                i += 1
            if i > self.match_length or (self.mutant == 'ties_to_later'
                                         and i == self.match_length):
                self.match_position = p
                self.match_length = i
                if i >= F:
                    break
        # A full match: r takes p's place in the tree.
        self.paths['insert_full_replace'] += 1
        if self.mutant == 'no_replace':
            # wrong: keep p and hang r nowhere
            parent[r] = NIL
            return
        parent[r] = parent[p]
        if self.mutant != 'replace_no_children':
            left[r] = left[p]
            right[r] = right[p]
            parent[left[p]] = r
            parent[right[p]] = r
        if right[parent[p]] == p or self.mutant == 'replace_always_right':
            right[parent[p]] = r
        else:
            left[parent[p]] = r
        parent[p] = NIL

    # Deletion of position p.
    def delete(self, p):
        parent, left, right = self.parent, self.left, self.right
        if parent[p] == NIL:
            return
        if right[p] == NIL:
            q = left[p]
            self.paths['delete_one_child'] += 1
        elif left[p] == NIL:
            q = right[p]
            self.paths['delete_one_child'] += 1
        else:
            q = left[p]
            if right[q] != NIL:
                self.paths['delete_two_children_deep'] += 1
                steps = 0
                while right[q] != NIL:
                    q = right[q]
                    steps += 1
                    if steps > N + 1:
                        raise RuntimeError('tree cycle')
                if self.mutant != 'no_cut':
                    right[parent[q]] = left[q]
                    if self.mutant != 'cut_no_parent':
                        parent[left[q]] = parent[q]
                    left[q] = left[p]
                    parent[left[p]] = q
                else:
                    # wrong: q keeps its own left subtree, p's left one is lost
                    right[parent[q]] = NIL
            else:
                self.paths['delete_two_children_shallow'] += 1
            right[q] = right[p]
            parent[right[p]] = q
        parent[q] = parent[p]
        if right[parent[p]] == p or self.mutant == 'delete_always_right':
            right[parent[p]] = q
        else:
            left[parent[p]] = q
        parent[p] = NIL

    def store(self, s, c):
        self.ring[s] = c
        if s < F - 1 and self.mutant != 'no_mirror':
            self.ring[s + N] = c
            self.paths['mirror_write'] += 1

    def code(self, data):
        """Returns (stream bytes, progress values)."""
        out = bytearray()
        progress = []
        pos = 0

        def getc():
            nonlocal pos
            if pos >= len(data):
                return None
            c = data[pos]
            pos += 1
            return c

        ring = self.ring
        for i in range(N):
            self.parent[i] = NIL
        for i in range(N + 1, N + 257):
            self.right[i] = NIL
        group = [0]
        mask = 1
        s = 0
        r = N - F
        for i in range(r):
            ring[i] = 0x20
        length = 0
        while length < F:
            c = getc()
            if c is None:
                break
            ring[r + length] = c
            length += 1
        text_size = length
        if length == 0:
            return bytes(out), progress
        order = range(1, F + 1)
        if self.mutant == 'first_inserts_reversed':
            order = reversed(order)
        for i in order:
            self.insert(r - i)
        self.insert(r)
        threshold = 0
        while length > 0:
            if self.match_length > length and self.mutant != 'no_cut_to_lookahead':
                self.match_length = length
                self.paths['cut_to_lookahead'] += 1
            if self.match_length <= THRESHOLD:
                self.match_length = 1
                group[0] |= mask
                group.append(ring[r])
            else:
                group.append(self.match_position & 0xFF)
                group.append(((self.match_position >> 4) & 0xF0)
                             | (self.match_length - (THRESHOLD + 1)))
            mask = (mask << 1) & 0xFF
            if mask == 0:
                out += bytes(group)
                group = [0]
                mask = 1
            last = self.match_length
            i = 0
            while i < last:
                c = getc()
                if c is None:
                    break
                self.delete(s)
                self.store(s, c)
                s = (s + 1) & (N - 1)
                r = (r + 1) & (N - 1)
                self.insert(r)
                i += 1
            text_size = (text_size + i) & 0xFFFFFFFF
            if text_size > threshold:
                progress.append(text_size)
                threshold = (threshold + 1024) & 0xFFFFFFFF
            while i < last:
                i += 1
                self.delete(s)
                s = (s + 1) & (N - 1)
                r = (r + 1) & (N - 1)
                length -= 1
                if length:
                    self.insert(r)
        if len(group) > 1:
            out += bytes(group)
        return bytes(out), progress


def compressed_file(data, mutant=None):
    stream, _ = Coder(mutant).code(data)
    n = len(data)
    return bytes([0xFD, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF]) + stream


def decode(stream):
    """The decoder as defined for the loader, for checking the model itself."""
    ring = [0x20] * (N - F) + [0] * F
    r = N - F
    flags = 0
    out = bytearray()
    i = 0
    while True:
        flags >>= 1
        if not flags & 0x100:
            if i >= len(stream):
                break
            flags = stream[i] | 0xFF00
            i += 1
        if flags & 1:
            if i >= len(stream):
                break
            c = stream[i]
            i += 1
            out.append(c)
            ring[r] = c
            r = (r + 1) & (N - 1)
        else:
            if i + 1 >= len(stream):
                break
            b1, b2 = stream[i], stream[i + 1]
            i += 2
            position = b1 | ((b2 & 0xF0) << 4)
            for k in range((b2 & 0x0F) + 3):
                c = ring[(position + k) & (N - 1)]
                out.append(c)
                ring[r] = c
                r = (r + 1) & (N - 1)
    return bytes(out)


# ---------------------------------------------------------------------------
# Inputs built for the unit test. Each generator has a twin in lzss_test.cpp.

def lcg_bytes(count, seed, modulus=256):
    """Pseudo-random bytes: x := x * 1103515245 + 12345 (32 bits), byte = (x >> 16) mod m."""
    x = seed
    out = bytearray()
    for _ in range(count):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(((x >> 16) & 0x7FFF) % modulus)
    return bytes(out)


def tree_deletion_input():
    """Five 18-byte strings of the tree for 'K', then dots until the oldest
    of them leaves the window, then strings that must still be found.

    Tree for 'K' after the five insertions (compared from the second byte):
        P "KM.."  left L "KC..", right R "KT.."
        L's right child is LR "KG..", whose left child is LRL "KE..".
    P is the oldest node, so it is deleted first (when text byte 4096 is
    read): it has two children and the right-most node of its left subtree
    is LR, not L, so LR is cut out (LRL moves up to L's right link) and LR
    takes P's place.
    """
    p = b'KM' + b'bcdefghijklmnopq'
    l = b'KC' + b'rstuvwxyzBDEFGHI'
    r = b'KT' + b'JLNOPQRSUVWXYZ#$'
    lr = b'KG' + b'%&()*+,;<=>?@[]^'
    lrl = b'KE' + b'_{|}~!"012345678'
    text = p + r + l + lr + lrl   # text 0, 18, 36, 54, 72
    text += b'.' * (4080 - len(text))
    text += lrl    # text 4080: found at LRL, position 54
    text += l      # text 4098: found at L, position 18; crosses the ring end
    text += lrl    # text 4116: found at the copy of text 4080, position 4062
    text += l      # text 4134: found at the copy of text 4098, position 4080
    text += lrl[:10]  # text 4152: 10 bytes found at text 4116, position 98
    # text 4162: dots; 4096 bytes back the text is dots as well, so what
    # stands beyond the last 11 dots in the ring matches too, and the match
    # of 18 found for them is cut to 11.
    text += b'.' * 29
    return text


def tree_replacement_input():
    """Full 18-byte matches replace the older node in the tree for 'A'."""
    s1 = b'AM' + b'bcdefghijklmnopq'
    s2 = b'AC' + b'rstuvwxyzBDEFGHI'
    s3 = b'AT' + b'JLNOPQRSUVWXYZ#$'
    return (s1 + b'0' + s2 + b'1' + s3 + b'2' + s2 + b'3' + s1 + b'4' +
            s3 + b'5' + s2 + b'6' + s1)


def mirror_input():
    """An 18-byte string at ring positions 4088..4095 and 0..9, repeated."""
    w = b'abcdefghijklmnopqr'
    return b'0123456789' + w + b'#' + w


def cases():
    c = {}
    c['empty'] = b''
    c['A'] = b'A'
    c['abc'] = b'abc'
    c['abc4'] = b'abc' * 4
    c['spaces20'] = b' ' * 20
    c['spaces25'] = b' ' * 25
    c['eight_literals'] = b'ABCDEFGH'
    c['nine_literals'] = b'ABCDEFGHI'
    c['eight_items'] = b'abcdefgabcdefg'
    c['nine_items'] = b'abcdefgabcdefgZ'
    c['x19'] = b'x' * 19
    c['ties_first_met'] = b'abcXabcYabc'
    c['mirror'] = mirror_input()
    c['replacement'] = tree_replacement_input()
    c['deletion'] = tree_deletion_input()
    c['random4'] = lcg_bytes(6000, 12345, 4)
    c['random256'] = lcg_bytes(9000, 777, 256)
    return c


MUTANTS = ['no_replace', 'replace_no_children', 'replace_always_right',
           'no_cut', 'cut_no_parent', 'delete_always_right', 'no_mirror',
           'no_cut_to_lookahead', 'first_inserts_reversed', 'ties_to_later']


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def report():
    for name, data in cases().items():
        coder = Coder()
        stream, progress = coder.code(data)
        f = compressed_file(data)
        assert decode(stream) == data, name
        paths = {k: v for k, v in coder.paths.items() if v}
        caught = []
        for m in MUTANTS:
            try:
                if compressed_file(data, m) != f:
                    caught.append(m)
            except (RuntimeError, IndexError):
                caught.append(m + '(broke)')
        print(f'{name}: {len(data)} bytes -> {len(f)} bytes, fnv {fnv1a64(f):016X}')
        print(f'  paths {paths}')
        print(f'  mutants caught {caught}')
        print(f'  progress {progress}')
        if len(f) <= 200:
            print('  ' + f.hex(' ').upper())
        else:
            print('  tail ' + f[-24:].hex(' ').upper())


def main(argv):
    if len(argv) >= 3 and argv[1] == 'hex':
        data = bytes.fromhex(argv[2])
        print(compressed_file(data).hex(' ').upper())
        return 0
    if len(argv) >= 3 and argv[1] == 'case':
        print(compressed_file(cases()[argv[2]]).hex(' ').upper())
        return 0
    if len(argv) >= 2 and argv[1] == 'report':
        report()
        return 0
    print(__doc__)
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
