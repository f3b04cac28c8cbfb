#!/usr/bin/env python3
"""Checks that a release client was linked by lld in the order of its start-up list.

A release build whose linker lost the list (another linker, a dropped option, a list it no
longer reads) still links and runs, and only its start's memory shows it. Linked in order, the
client's .comment names LLD, the first function of its .text is the first listed one the client
has there, and the listed functions follow one another in the list's order. A prebuilt archive
compiled without a section for each function places all its functions where the first of them is
listed, so a few of its names fall out of that order; an unordered link puts about every other
name out of it.

usage: startup_order_check.py CLIENT LIST
"""
import re
import subprocess
import sys

# A share of names out of order that prebuilt archives' sections leave (3 of 2,678 in one
# build): an unordered link leaves hundreds of times more.
OUT_OF_ORDER_SHARE = 0.01


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def text_section(program):
    """The index and start address of the program's .text."""
    found = re.search(r"\[\s*(\d+)\]\s+\.text\s+PROGBITS\s+([0-9a-f]+)\s", readelf("-S", program))
    if not found:
        sys.exit(f"{program} has no .text")
    return found.group(1), int(found.group(2), 16)


def text_functions(program, index):
    """The address of each function the program's symbol table places in .text, by name."""
    addresses = {}
    for line in readelf("-s", program).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC" and fields[6] == index:
            addresses.setdefault(fields[7].split("@")[0], int(fields[1], 16))
    return addresses


def main(program, listing):
    failures = []
    if "LLD" not in readelf("-p", ".comment", program):
        failures.append(f"{program} was not linked by lld")
    index, start = text_section(program)
    addresses = text_functions(program, index)
    with open(listing) as names:
        placed = [addresses[name] for name in (line.strip() for line in names) if name in addresses]
    if len(placed) < 2:
        failures.append(f"{program} has too few of the listed functions in .text ({len(placed)})")
    else:
        if placed[0] != start:
            failures.append(f"the first listed function lies at {placed[0]:#x}, not at .text's start {start:#x}")
        out_of_order = sum(1 for before, after in zip(placed, placed[1:]) if after < before)
        if out_of_order > OUT_OF_ORDER_SHARE * len(placed):
            failures.append(f"{out_of_order} of {len(placed)} listed functions lie before the one listed above them")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
