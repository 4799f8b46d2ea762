#!/usr/bin/env python3
"""Mutation check: do the tests notice a one-line mistake?

Reads a list of one-line mutations (tools/mutations.txt), and for each: changes that one line of
the source, builds the test programs of the mutation's ctest label in the release tree, runs that
label, and puts the line back. A mutation is "killed" when a test fails (or the label's run times
out), "survived" when the whole label still passes, "no build" when the changed source does not
compile (it then says nothing about the tests). The file is always restored: on success, on a
failure, on Ctrl+C; a run that was killed outright leaves a copy beside the file
(NAME.mutate-orig) which the next run puts back before it starts.

  tools/mutate.py                          every mutation in tools/mutations.txt
  tools/mutate.py --area server            one area's
  tools/mutate.py --match Host             those whose description or text holds a word
  tools/mutate.py --report tools/mutation_report.md   also writes the results as Markdown

The release tree must be configured and built first (cmake --preset release, then
cmake --build --preset release). The list's format is described at the top of mutations.txt.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BACKUP = ".mutate-orig"


@dataclass
class Mutation:
    area: str
    label: str
    file: str
    find: str
    replace: str
    why: str
    tests: str = ""  # optional ctest -R pattern narrowing the label
    nth: str = ""    # which occurrence of `find` (1 = the first) when it occurs more than once
    result: str = ""
    seconds: float = 0.0
    detail: str = ""


def parse_list(path):
    """Blocks separated by blank lines, each of `key: value` lines; `#` lines are comments."""
    mutations, block = [], {}
    keys = {"area", "label", "file", "find", "replace", "why", "tests", "nth"}

    def close(line_no):
        if not block:
            return
        missing = {"area", "label", "file", "find", "replace"} - block.keys()
        if missing:
            sys.exit(f"{path}:{line_no}: mutation without {', '.join(sorted(missing))}")
        mutations.append(Mutation(**{k: block.get(k, "") for k in keys}))
        block.clear()

    no = 0
    for no, raw in enumerate(Path(path).read_text().splitlines(), 1):
        if raw.startswith("#"):
            continue
        if not raw.strip():
            close(no)
            continue
        key, sep, value = raw.partition(":")
        if not sep or key.strip() not in keys:
            sys.exit(f"{path}:{no}: expected `key: value` with a key of {sorted(keys)}: {raw!r}")
        # One space after the colon belongs to the format; the rest (indentation) is the text's.
        block[key.strip()] = value[1:] if value.startswith(" ") else value
    close(no + 1)
    return mutations


def restore_leftovers():
    """Puts back files a run that was killed outright left changed."""
    for copy in (c for folder in ("src", "server", "tests", "tools") for c in ROOT.glob(f"{folder}/**/*{BACKUP}")):
        original = copy.with_name(copy.name[: -len(BACKUP)])
        print(f"mutate: putting back {original.relative_to(ROOT)} from an earlier run")
        os.replace(copy, original)


class Applied:
    """The mutation written into its file for the length of a `with` block; restored after,
    whatever happens (the copy on disk covers even a SIGKILL)."""

    def __init__(self, m):
        self.path = ROOT / m.file
        self.m = m

    def __enter__(self):
        self.text = self.path.read_text()
        count = self.text.count(self.m.find)
        nth = int(self.m.nth or 1)
        if (count != 1 and not self.m.nth) or not 1 <= nth <= count:
            raise LookupError(f"`{self.m.find}` occurs {count} times in {self.m.file}")
        at = -1
        for _ in range(nth):
            at = self.text.index(self.m.find, at + 1)
        self.copy = self.path.with_name(self.path.name + BACKUP)
        self.copy.write_text(self.text)
        self.path.write_text(self.text[:at] + self.m.replace + self.text[at + len(self.m.find):])
        return self

    def __exit__(self, *exc):
        self.path.write_text(self.text)
        self.copy.unlink(missing_ok=True)
        return False


def run(cmd, timeout):
    """Runs a command in its own process group (so a timeout ends all of it); (status, output)."""
    p = subprocess.Popen(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return None, out
    except BaseException:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        raise


def targets_of(label, tests, jobs):
    """The executables ctest runs for a label: the targets to build before running it."""
    cmd = ["ctest", "--preset", "release", "-N", "--show-only=json-v1", "-L", label]
    if tests:
        cmd += ["-R", tests]
    status, out = run(cmd, 300)
    if status != 0:
        sys.exit(f"mutate: ctest could not list label {label}:\n{out}")
    names = set()
    for t in json.loads(out[out.index("{"):]).get("tests", []):
        command = t.get("command") or []
        if command and "/build/" in command[0]:
            names.add(Path(command[0]).name)
    return sorted(names)


def try_one(m, args, target_cache):
    key = (m.label, m.tests)
    if key not in target_cache:
        target_cache[key] = targets_of(m.label, m.tests, args.jobs)
    started = time.monotonic()
    try:
        with Applied(m):
            build = ["cmake", "--build", "--preset", "release", "-j", str(args.jobs)]
            for t in target_cache[key]:
                build += ["--target", t]
            status, out = run(build, args.build_timeout)
            if status != 0:
                m.result, m.detail = "no build", last_lines(out, 5)
                return
            test = ["ctest", "--preset", "release", "-L", m.label, "-j", str(args.jobs), "--stop-on-failure",
                    "--timeout", str(args.test_timeout)]
            if m.tests:
                test += ["-R", m.tests]
            status, out = run(test, args.label_timeout)
            if status is None:
                m.result, m.detail = "killed", "the label's run timed out"
            elif status != 0:
                failed = [line.split(" - ")[-1].strip() for line in out.splitlines() if "(Failed)" in line
                          or "(Timeout)" in line or "(SEGFAULT)" in line or "Exception" in line]
                m.result, m.detail = "killed", ", ".join(failed[:3]) or last_lines(out, 2)
            else:
                m.result = "survived"
    except LookupError as e:
        m.result, m.detail = "not applied", str(e)
    finally:
        m.seconds = time.monotonic() - started


def last_lines(text, n):
    return " / ".join(line.strip() for line in text.strip().splitlines()[-n:])


def report(mutations, path, command):
    areas = {}
    for m in mutations:
        areas.setdefault(m.area, []).append(m)
    lines = ["# Mutation check", "",
             f"One-line mutations from `tools/mutations.txt`, each built and run against its area's ctest "
             f"label by `{command}`. Killed: some test failed. Survived: the whole label passed.", "",
             "| area | killed | survived | no build | kill rate |", "|---|---|---|---|---|"]
    total_k = total_n = 0
    for area, ms in areas.items():
        k = sum(m.result == "killed" for m in ms)
        s = sum(m.result == "survived" for m in ms)
        b = sum(m.result in ("no build", "not applied") for m in ms)
        total_k, total_n = total_k + k, total_n + k + s
        lines.append(f"| {area} | {k} | {s} | {b} | {rate(k, k + s)} |")
    lines.append(f"| **all** | {total_k} | {total_n - total_k} | | {rate(total_k, total_n)} |")
    lines += ["", "| area | file | mutation | result | caught by |", "|---|---|---|---|---|"]
    for m in mutations:
        change = f"`{m.find.strip()}` → `{m.replace.strip()}`".replace("|", "\\|")
        why = f" ({m.why})" if m.why else ""
        lines.append(f"| {m.area} | {m.file} | {change}{why} | {m.result} | {m.detail.replace('|', '/')} |")
    Path(path).write_text("\n".join(lines) + "\n")


def rate(k, n):
    return f"{100 * k / n:.0f}% ({k}/{n})" if n else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", default=str(ROOT / "tools/mutations.txt"), help="the mutations to try")
    parser.add_argument("--area", action="append", help="only this area's mutations (repeatable)")
    parser.add_argument("--match", help="only mutations whose text or description holds this")
    parser.add_argument("--report", help="write the results as Markdown to this file")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 2), help="build and ctest jobs")
    parser.add_argument("--test-timeout", type=int, default=300, help="seconds one test may take")
    parser.add_argument("--label-timeout", type=int, default=1200, help="seconds one label's run may take")
    parser.add_argument("--build-timeout", type=int, default=1200, help="seconds one build may take")
    args = parser.parse_args()

    restore_leftovers()
    mutations = parse_list(args.list)
    if args.area:
        mutations = [m for m in mutations if m.area in args.area]
    if args.match:
        mutations = [m for m in mutations if args.match in m.why or args.match in m.find or args.match in m.replace]
    # SIGTERM ends the run the way Ctrl+C does, so the file being mutated is put back.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    cache = {}
    done = []
    try:
        for i, m in enumerate(mutations, 1):
            print(f"mutate [{i}/{len(mutations)}] {m.area}: {m.file}: {m.why or m.replace.strip()}", flush=True)
            try_one(m, args, cache)
            done.append(m)
            print(f"  -> {m.result} in {m.seconds:.0f}s {m.detail}", flush=True)
    except KeyboardInterrupt:
        print("mutate: interrupted; the file being changed was put back", file=sys.stderr)
    finally:
        # The programs the mutations were built into are built from the restored sources again.
        built = sorted({t for ts in cache.values() for t in ts})
        if built:
            print("mutate: building the restored sources again", flush=True)
            run(["cmake", "--build", "--preset", "release", "-j", str(args.jobs)] +
                [a for t in built for a in ("--target", t)], args.build_timeout)
    survivors = [m for m in done if m.result == "survived"]
    for m in survivors:
        print(f"SURVIVED {m.area}: {m.file}: `{m.find.strip()}` -> `{m.replace.strip()}` {m.why}")
    killed = sum(m.result == "killed" for m in done)
    print(f"mutate: {killed} killed, {len(survivors)} survived, "
          f"{sum(m.result in ('no build', 'not applied') for m in done)} not run")
    if args.report:
        report(done, args.report, "tools/mutate.py " + " ".join(sys.argv[1:]))
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
