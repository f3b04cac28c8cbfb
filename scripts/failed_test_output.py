#!/usr/bin/env python3
"""Prints, for each test that failed in CTest's last run, the lines of its output that say why.

CTest prints a failed test's whole output where the test ends, amid the progress of the tests
still running; a run on a busy machine can end with several screens after it. This repeats
the reasons at the very end: the failed assertions with the lines that follow them, sanitizer
reports with the top of their stacks, and the output's last lines.

usage: failed_test_output.py build/ci/Testing/Temporary/LastTest.log
"""
import re
import sys

REASON = re.compile(r"Failure|FAILED|ERROR|error:|Timeout|timed out|SUMMARY: |the client did not|Assertion")
AFTER_REASON = 4
TAIL = 12
MOST = 40


def failed_blocks(log):
    """(name, output lines) of each failed test of the log."""
    name, output, inside = None, [], False
    for line in log:
        line = line.rstrip("\n")
        started = re.match(r"\d+/\d+ Testing: (.*)", line)
        if started:
            name, output, inside = started.group(1), [], False
        elif line.startswith("Output:"):
            inside = True
        elif line == "<end of output>":
            inside = False
        elif inside:
            output.append(line)
        elif name and line.startswith("Test Failed"):
            yield name, output
            name = None


def reasons(output):
    """The lines that say why, in order, then the last lines; at most MOST in all."""
    keep = set()
    for index, line in enumerate(output):
        if REASON.search(line):
            keep.update(range(index, min(index + AFTER_REASON + 1, len(output))))
    keep.update(range(max(0, len(output) - TAIL), len(output)))
    chosen = [output[index] for index in sorted(keep) if output[index].strip().strip("-")]
    return chosen if len(chosen) <= MOST else chosen[:MOST - TAIL] + ["[...]"] + chosen[-TAIL:]


def main():
    with open(sys.argv[1], errors="replace") as log:
        for name, output in failed_blocks(log):
            print(f"== why {name} failed")
            for line in reasons(output):
                print("  " + line[:300])


if __name__ == "__main__":
    main()
