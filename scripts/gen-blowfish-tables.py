#!/usr/bin/env python3
"""Prints the cipher's initial tables: the fractional hexadecimal digits of pi,
computed here with Machin's formula in exact integer arithmetic."""


def arctan_inv(x, scale):
    total = term = scale // x
    x2, n, sign = x * x, 1, -1
    while term:
        term //= x2
        total += sign * (term // (2 * n + 1))
        sign, n = -sign, n + 1
    return total


def pi_words(count, guard=64):
    bits = count * 32 + guard
    scale = 1 << bits
    pi = 16 * arctan_inv(5, scale) - 4 * arctan_inv(239, scale)
    frac = (pi - 3 * scale) >> guard
    digits = format(frac, 'x').zfill(count * 8)
    return [int(digits[i * 8:i * 8 + 8], 16) for i in range(count)]


def emit(name, values):
    print(f'const uint32_t {name}[{len(values)}] = {{')
    for i in range(0, len(values), 6):
        print('    ' + ', '.join(f'0x{v:08X}' for v in values[i:i + 6]) + ',')
    print('};')


words = pi_words(18 + 4 * 256)
assert words[0] == 0x243F6A88 and words[1] == 0x85A308D3
emit('kInitialP', words[:18])
print()
print('const uint32_t kInitialS[4][256] = {')
for box in range(4):
    values = words[18 + box * 256:18 + (box + 1) * 256]
    print('  {')
    for i in range(0, 256, 6):
        print('    ' + ', '.join(f'0x{v:08X}' for v in values[i:i + 6]) + ',')
    print('  },')
print('};')
