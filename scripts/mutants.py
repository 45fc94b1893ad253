#!/usr/bin/env python3
"""Mutation testing of the image's sources against the host tests.

Finds every place in the image's C++ sources (core/, serial/, terminal/ and its
input/ and output/, acpi/, image/) where one of the usual mutation operators
applies, draws a fixed sample from them with a seed (stratified by folder, so
every folder gets its share), and runs the host tests against each mutant in one
of several copies of the tree, each with its own build. A mutant is killed when a
test fails, timed out when the tests did not finish within the time allowed,
survived when every test passed, and stillborn when it does not compile (left out
of the score). The same tree and seed always give the same mutants, and a mutant
whose line is unchanged stays in (or out of) the sample when the tree changes
elsewhere.

    scripts/mutants.py --jobs 3 --count 320 --seed 1
    scripts/mutants.py --list            # the sample, without running it

Operators, each on one line of code (comments, strings, preprocessor lines and
static_asserts are left alone):
    ror    relational operator replaced (< <=, > >=, == !=), which also moves bounds
    aor    arithmetic or bitwise operator replaced (+ -, * /, % *, << >>, & |,
           += -=, ++ --)
    lcr    logical connector replaced (&& ||)
    const  an integer constant off by one (n+1, n-1)
    neg    the condition of an if or while negated
    del    a statement (a call, an assignment, break or continue) removed
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import asdict, dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["core", "serial", "terminal", "terminal/input", "terminal/output", "acpi", "image"]
# Every folder gets at least this many mutants, or all it has when it has fewer.
MIN_PER_FOLDER = 15

# Tests that look at no code of the host image (build scripts, the PE file, the
# tree's headers), and the PE form's runs, which load the unmutated shipped image.
UNRELATED_TESTS = (r"/PeImage$|^(build_options|image_header_dependencies|setup_script|secure_boot_signing"
                   r"|image_state_section|image_state_check_script|firmware_volume|reproducible_build)$")


@dataclass
class Mutant:
    id: str
    folder: str
    path: str
    line: int  # 1-based
    op: str
    original: str
    mutated: str
    key: str = ""  # of the mutant's own text: the same wherever its line moves


def content_key(path, op, original, mutated):
    return hashlib.sha256(f"{path}\0{op}\0{original}\0{mutated}".encode("utf-8")).hexdigest()[:10]


@dataclass
class Result:
    mutant: Mutant
    outcome: str  # killed, survived, timeout, stillborn
    seconds: float
    detail: str


# ---- Finding the places ----

def mask_literals(code):
    """The line with string and character literals blanked (same length), so that
    operators and numbers inside them are not taken for code."""
    out = []
    i = 0
    while i < len(code):
        c = code[i]
        if c in "\"'":
            quote = c
            out.append(c)
            i += 1
            while i < len(code) and code[i] != quote:
                if code[i] == "\\" and i + 1 < len(code):
                    out.append("  ")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            if i < len(code):
                out.append(quote)
                i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def code_lines(text):
    """(index, line, masked code part) for every line that holds code."""
    in_block = False
    for index, line in enumerate(text.split("\n")):
        stripped = line.strip()
        if in_block:
            if "*/" in line:
                in_block = False
            continue
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if not stripped or stripped.startswith("#") or stripped.startswith("//"):
            continue
        if "static_assert" in line or stripped.startswith("extern ") or stripped.startswith("using "):
            continue
        masked = mask_literals(line)
        cut = masked.find("//")
        if cut >= 0:
            masked = masked[:cut]
        yield index, line, masked


ROR = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ", " != ": " == "}
AOR = {" + ": " - ", " - ": " + ", " * ": " / ", " / ": " * ", " % ": " * ", " << ": " >> ", " >> ": " << ",
       " & ": " | ", " | ": " & ", " += ": " -= ", " -= ": " += ", "++": "--", "--": "++"}
LCR = {" && ": " || ", " || ": " && "}
NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.])")
CALL_OR_ASSIGN = re.compile(r"^\s*(?:[A-Za-z_][\w]*(?:(?:\.|->|::)[A-Za-z_]\w*|\[[^\]]*\])*\s*"
                            r"(?:\(|=[^=]|\+=|-=|\|=|&=|\^=|<<=|>>=)|break;|continue;|[\w\]\)]+\s*(?:\+\+|--);)")
CONDITION = re.compile(r"\b(if|while) \(")


def occurrences(masked, token):
    start = 0
    while True:
        at = masked.find(token, start)
        if at < 0:
            return
        yield at
        start = at + 1


def balanced_close(masked, open_at):
    depth = 0
    for i in range(open_at, len(masked)):
        if masked[i] == "(":
            depth += 1
        elif masked[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


KEYWORDS = re.compile(r"^\s*(if|while|for|switch|return|case|do|else|sizeof)\b")
# A line that a statement can start after.
STATEMENT_END = re.compile(r"[;{}:]\s*$")


def mutations_of_line(line, masked, previous):
    """(op, mutated line) for every mutation that applies to the line; `previous` is
    the code line before it (a statement is removed only when it starts the line)."""
    for op, table in (("ror", ROR), ("aor", AOR), ("lcr", LCR)):
        for token, replacement in table.items():
            for at in occurrences(masked, token):
                # "<" and ">" inside "<<", "<=", "->" and templates are not comparisons.
                if token in (" < ", " > ") and (masked[at + 3:at + 4] in "<>=" or masked[at - 1:at] in "<>-"):
                    continue
                if token in ("++", "--") and (masked[at - 1:at] in "+-" or masked[at + 2:at + 3] in "+-="):
                    continue
                yield op, line[:at] + replacement + line[at + len(token):]
    for match in NUMBER.finditer(masked):
        digits, suffix = match.group(1), match.group(2)
        value = int(digits, 16) if digits.lower().startswith("0x") else int(digits)
        for new in (value + 1, value - 1):
            if new < 0:
                continue
            if digits.lower().startswith("0x"):
                text = "0x%0*X" % (len(digits) - 2, new)
            else:
                text = str(new)
            yield "const", line[:match.start()] + text + suffix + line[match.end(1) + len(suffix):]
    for match in CONDITION.finditer(masked):
        open_at = match.end() - 1
        close_at = balanced_close(masked, open_at)
        if close_at < 0:
            continue
        yield "neg", line[:open_at + 1] + "!(" + line[open_at + 1:close_at] + ")" + line[close_at:]
    stripped = masked.strip()
    if (stripped.endswith(";") and CALL_OR_ASSIGN.match(masked) and not KEYWORDS.match(masked)
            and stripped.count("(") == stripped.count(")") and STATEMENT_END.search(previous)):
        indent = line[:len(line) - len(line.lstrip())]
        yield "del", indent + "{}"


def image_sources():
    files = []
    for folder in FOLDERS:
        directory = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(directory)):
            if name.endswith(".cpp") and not name.endswith("_efi.cpp"):
                files.append((folder, os.path.join(folder, name)))
    return files


def all_mutants():
    mutants = []
    for folder, path in image_sources():
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            text = f.read()
        previous = ";"
        for index, line, masked in code_lines(text):
            for n, (op, mutated) in enumerate(mutations_of_line(line, masked, previous)):
                if mutated == line:
                    continue
                mutants.append(Mutant(id=f"{path}:{index + 1}:{op}{n}", folder=folder, path=path,
                                      line=index + 1, op=op, original=line.strip(), mutated=mutated.strip(),
                                      key=content_key(path, op, line.strip(), mutated.strip())))
            previous = masked
    return mutants


def sample_key(mutant, seed):
    """Where a mutant stands in the seeded draw: a hash of the seed and of the mutant's
    own text, so that an edit elsewhere in the tree leaves it in or out of the
    sample as it was."""
    text = f"{seed}\0{mutant.path}\0{mutant.op}\0{mutant.original}\0{mutant.mutated}"
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def sample(mutants, count, seed):
    """A seeded sample of `count` mutants, shared among the folders by how many
    places each has, with at least MIN_PER_FOLDER each: in each folder, those first
    in the order of their sample keys."""
    by_folder = {folder: [m for m in mutants if m.folder == folder] for folder in FOLDERS}
    total = sum(len(v) for v in by_folder.values())
    shares = {}
    for folder, places in by_folder.items():
        shares[folder] = min(len(places), max(MIN_PER_FOLDER, round(count * len(places) / total)))
    # Trim or top up the largest folders until the shares add up to count.
    order = sorted(FOLDERS, key=lambda f: -len(by_folder[f]))
    while sum(shares.values()) > count:
        for folder in order:
            if shares[folder] > MIN_PER_FOLDER and sum(shares.values()) > count:
                shares[folder] -= 1
    while sum(shares.values()) < min(count, total):
        for folder in order:
            if shares[folder] < len(by_folder[folder]) and sum(shares.values()) < count:
                shares[folder] += 1
    chosen = []
    for folder in FOLDERS:
        ranked = sorted(by_folder[folder], key=lambda m: sample_key(m, seed))
        chosen.extend(ranked[:shares[folder]])
    chosen.sort(key=lambda m: sample_key(m, seed))
    return chosen


# ---- Running them ----

class Worker:
    """One copy of the tree and its build, used for one mutant at a time."""

    def __init__(self, index, work_dir, image, build_jobs, test_jobs):
        self.dir = os.path.join(work_dir, f"w{index}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.image = image
        self.build_jobs = build_jobs
        self.test_jobs = test_jobs

    def prepare(self):
        tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
        files = [rel for rel in tracked.decode().split("\0") if rel]
        # A copy made from an older tree may hold files that are gone since.
        keep = set(files)
        for directory, _, names in os.walk(self.src):
            for name in names:
                path = os.path.join(directory, name)
                if os.path.relpath(path, self.src) not in keep:
                    os.remove(path)
        for rel in files:
            source = os.path.join(ROOT, rel)
            if not os.path.isfile(source):
                continue
            target = os.path.join(self.src, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if (not os.path.exists(target) or open(source, "rb").read() != open(target, "rb").read()):
                shutil.copy2(source, target)
        subprocess.run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                        "-DCMAKE_CXX_COMPILER=clang++", "-DBUILD_PE_IMAGE=OFF", "-DSANITIZED_TESTS=OFF",
                        "-DWARNINGS_AS_ERRORS=OFF", f"-DSERIAL_CONSOLE_EFI={self.image}"],
                       check=True, capture_output=True)

    def build_and_test(self, timeout):
        started = time.monotonic()
        built = subprocess.run(["cmake", "--build", self.build, "-j", str(self.build_jobs)],
                               capture_output=True, text=True)
        if built.returncode != 0:
            return "stillborn", time.monotonic() - started, last_lines(built.stdout, 3)
        remaining = max(10.0, timeout - (time.monotonic() - started))
        try:
            tested = subprocess.run(["ctest", "--test-dir", self.build, "-j", str(self.test_jobs), "-LE", "wall_clock",
                                     "-E", UNRELATED_TESTS, "--stop-on-failure", "--timeout", "30",
                                     "--output-on-failure"],
                                    capture_output=True, text=True, timeout=remaining)
        except subprocess.TimeoutExpired:
            return "timeout", time.monotonic() - started, "the tests did not finish"
        seconds = time.monotonic() - started
        if tested.returncode == 0:
            return "survived", seconds, ""
        failed = [l.strip() for l in tested.stdout.splitlines() if re.search(r"\*\*\*(Failed|Timeout|Exception)|Failed  ", l)]
        if failed and all("Timeout" in l for l in failed):
            return "timeout", seconds, failed[0]
        return "killed", seconds, failed[0] if failed else last_lines(tested.stdout, 1)

    def run(self, mutant, timeout):
        path = os.path.join(self.src, mutant.path)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        indent = lines[mutant.line - 1][:len(lines[mutant.line - 1]) - len(lines[mutant.line - 1].lstrip())]
        lines[mutant.line - 1] = indent + mutant.mutated
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        try:
            outcome, seconds, detail = self.build_and_test(timeout)
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        return Result(mutant, outcome, seconds, detail)


def last_lines(text, n):
    lines = [l for l in text.splitlines() if l.strip()]
    return " | ".join(lines[-n:])


def reviewed_verdicts():
    """The verdicts of docs/mutants.md's review of the survivors, by the key of each
    mutant's text (so that a verdict holds wherever the line moves) and by its id:
    "equivalent", "sanitizers" (the sanitized tests kill it) or "survives"."""
    verdicts = {}
    path = os.path.join(ROOT, "docs", "mutants.md")
    if not os.path.isfile(path):
        return verdicts
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"\|\s*`([^`]+)`\s*\|\s*`([0-9a-f]+)`\s*\|\s*(equivalent|sanitizers|survives)\s*\|", line)
            if match:
                verdicts[match.group(2)] = match.group(3)
                verdicts[match.group(1)] = match.group(3)
    return verdicts


def verdict_of(verdicts, mutant):
    return verdicts.get(mutant.key) or verdicts.get(mutant.id)


def reviewed_report(results, out):
    """The score again with the review applied: equivalent mutants left out, those the
    sanitizers kill counted as killed. A survivor the review does not list is new."""
    verdicts = reviewed_verdicts()
    print(f"\nwith the review of docs/mutants.md:", file=out)
    print(f"{'folder':<18}{'detected':>9}{'survived':>10}{'equivalent':>12}{'score':>8}", file=out)
    unreviewed = []
    for folder in FOLDERS + ["all"]:
        detected = survived = equivalent = 0
        for r in results:
            if folder != "all" and r.mutant.folder != folder:
                continue
            if r.outcome in ("killed", "timeout"):
                detected += 1
            elif r.outcome == "survived":
                verdict = verdict_of(verdicts, r.mutant)
                if verdict == "equivalent":
                    equivalent += 1
                elif verdict == "sanitizers":
                    detected += 1
                else:
                    survived += 1
                    if verdict is None and folder == "all":
                        unreviewed.append(r.mutant.id)
        valid = detected + survived
        score = f"{100.0 * detected / valid:.1f}%" if valid else "-"
        print(f"{folder:<18}{detected:>9}{survived:>10}{equivalent:>12}{score:>8}", file=out)
    if unreviewed:
        print(f"survivors the review does not list ({len(unreviewed)}): " + " ".join(unreviewed), file=out)


def report(results, out):
    rows = []
    totals = {"killed": 0, "survived": 0, "timeout": 0, "stillborn": 0}
    for folder in FOLDERS:
        counts = {k: 0 for k in totals}
        for r in results:
            if r.mutant.folder == folder:
                counts[r.outcome] += 1
        for k in totals:
            totals[k] += counts[k]
        rows.append((folder, counts))
    rows.append(("all", totals))
    print(f"{'folder':<18}{'killed':>8}{'survived':>10}{'timed out':>11}{'stillborn':>11}{'score':>8}", file=out)
    for folder, c in rows:
        valid = c["killed"] + c["survived"] + c["timeout"]
        score = f"{100.0 * (c['killed'] + c['timeout']) / valid:.1f}%" if valid else "-"
        print(f"{folder:<18}{c['killed']:>8}{c['survived']:>10}{c['timeout']:>11}{c['stillborn']:>11}{score:>8}",
              file=out)
    reviewed_report(results, out)
    survivors = [r for r in results if r.outcome == "survived"]
    if survivors:
        print(f"\nsurvivors ({len(survivors)}):", file=out)
        for r in sorted(survivors, key=lambda r: (r.mutant.path, r.mutant.line)):
            print(f"  {r.mutant.id}  ({r.mutant.key})\n      - {r.mutant.original}\n      + {r.mutant.mutated}", file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=320, help="mutants in the sample (default 320)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--jobs", type=int, default=3, help="copies of the tree run side by side (default 3)")
    parser.add_argument("--build-jobs", type=int, default=2, help="compile jobs per copy (default 2)")
    parser.add_argument("--test-jobs", type=int, default=2, help="ctest jobs per copy (default 2)")
    parser.add_argument("--timeout", type=float, default=300, help="seconds for one mutant's build and tests")
    parser.add_argument("--work-dir", default=os.path.join(ROOT, "build", "mutants"))
    parser.add_argument("--image", default=os.path.join(ROOT, "build", "SerialConsole.efi"),
                        help="the shipped PE32+ image the tests' PE form loads (unmutated)")
    parser.add_argument("--only", help="run only the mutants whose id contains this text")
    parser.add_argument("--ids", help="run only the mutants of the sample whose ids this file lists, one a line")
    parser.add_argument("--list", action="store_true", help="print the sample and stop")
    args = parser.parse_args()

    everything = all_mutants()
    chosen = sample(everything, args.count, args.seed)
    if args.only:
        chosen = [m for m in chosen if args.only in m.id]
    if args.ids:
        with open(args.ids, encoding="utf-8") as f:
            wanted = {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
        chosen = [m for m in chosen if m.id in wanted]
    if args.list:
        for m in chosen:
            print(f"{m.id}  ({m.key})\n    - {m.original}\n    + {m.mutated}")
        print(f"{len(chosen)} of {len(everything)} places", file=sys.stderr)
        return 0
    if not os.path.isfile(args.image):
        print(f"{args.image}: no image; build it first (make build-efi)", file=sys.stderr)
        return 2

    os.makedirs(args.work_dir, exist_ok=True)
    workers = [Worker(i, args.work_dir, args.image, args.build_jobs, args.test_jobs) for i in range(args.jobs)]
    print(f"{len(chosen)} mutants of {len(everything)} places (seed {args.seed}), {args.jobs} copies in {args.work_dir}",
          flush=True)
    for w in workers:
        w.prepare()
    # Every copy must pass unmutated first: a failing test would kill every mutant.
    with ThreadPoolExecutor(len(workers)) as pool:
        baselines = list(pool.map(lambda w: w.build_and_test(args.timeout * 3), workers))
    for w, (outcome, seconds, detail) in zip(workers, baselines):
        if outcome != "survived":
            print(f"{w.dir}: the unmutated tree does not pass ({outcome}: {detail})", file=sys.stderr)
            return 1
    print(f"unmutated: every test passes ({baselines[0][1]:.0f} s a copy)", flush=True)

    results = []
    lock = threading.Lock()
    free = list(workers)

    def run(mutant):
        with lock:
            worker = free.pop()
        try:
            result = worker.run(mutant, args.timeout)
        finally:
            with lock:
                free.append(worker)
        with lock:
            results.append(result)
            print(f"[{len(results)}/{len(chosen)}] {result.outcome:<9} {result.seconds:5.0f}s {mutant.id}"
                  + (f"  ({result.detail})" if result.outcome == "killed" and result.detail else ""), flush=True)
        return result

    with ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(run, chosen))

    results.sort(key=lambda r: chosen.index(r.mutant))
    with open(os.path.join(args.work_dir, "results.json"), "w", encoding="utf-8") as f:
        json.dump([{**asdict(r.mutant), "outcome": r.outcome, "seconds": round(r.seconds, 1), "detail": r.detail}
                   for r in results], f, indent=1)
    with open(os.path.join(args.work_dir, "report.txt"), "w", encoding="utf-8") as f:
        report(results, f)
    print()
    report(results, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
