#!/usr/bin/env python3
"""The test programs of a build tree (its test_programs.tsv), checked two ways.

  test_programs.py count <build>      fails when CTest lists fewer tests than the programs hold
  test_programs.py sanitize <build> [name...]
                                      runs every test program (or the named ones) whole in a sanitizer tree
"""
import concurrent.futures
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUPPRESSIONS = ROOT / "tests" / "sanitizer_suppressions.txt"
# Suppression types each runtime reads; any other type is an UndefinedBehaviorSanitizer check name.
ASAN_TYPES = {"interceptor_name", "interceptor_via_fun", "interceptor_via_lib", "odr_violation"}
LSAN_TYPES = {"leak"}
SEED = os.environ.get("SANITIZER_SEED", "20261227")
BOUND = int(os.environ.get("SANITIZER_TIMEOUT", "1200"))
JOBS = int(os.environ.get("SANITIZER_JOBS", str(max(2, (os.cpu_count() or 2) // 2))))
TAIL = 40
SYMBOLIZER = "/usr/lib/llvm-16/bin/llvm-symbolizer"


def programs(build):
    """(name, program, working folder) of every GoogleTest program of the tree."""
    with open(build / "test_programs.tsv") as listing:
        return [tuple(line.rstrip("\n").split("\t")) for line in listing if line.strip()]


def ctest_entries(build, env=None, required=True):
    """CTest's tests of the tree; without `required` a tree whose lists fail to load gives none."""
    shown = subprocess.run(["ctest", "--test-dir", str(build), "--show-only=json-v1"],
                           capture_output=True, text=True, env=env, timeout=900)
    if shown.returncode != 0:
        message = f"test programs: ctest could not list the tests of {build}:\n{shown.stderr}"
        if required:
            sys.exit(message)
        print(message + "(each program runs in its own build folder)")
        return []
    return json.loads(shown.stdout)["tests"]


def listed_count(program, folder):
    """The number of tests a program reports, read from its JSON listing (raw parameter bytes cannot break it)."""
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "list.json"
        listed = subprocess.run([program, "--gtest_list_tests", f"--gtest_output=json:{out}"], cwd=folder,
                                capture_output=True, timeout=120)
        if listed.returncode != 0 or not out.exists():
            sys.exit(f"test programs: {program} --gtest_list_tests failed:\n{listed.stderr.decode(errors='replace')}")
        return json.loads(out.read_text())["tests"]


def count(build):
    entries = ctest_entries(build)
    known = {program for _, program, _ in programs(build)}
    by_ctest = sum(1 for entry in entries if entry.get("command", [""])[0] in known)
    held = 0
    lost = []
    for name, program, folder in programs(build):
        tests = listed_count(program, folder)
        held += tests
        seen = sum(1 for entry in entries if entry.get("command", [""])[0] == program)
        if seen < tests:
            lost.append(f"{name}: ctest lists {seen} of its {tests} tests")
    print(f"test programs: ctest lists {by_ctest} tests, the programs hold {held}")
    if lost:
        print("\n".join(lost))
        sys.exit(1)


def suppression_files(scratch):
    """Splits the one suppression file into one file per runtime; returns {runtime: path}."""
    kinds = {"asan": [], "lsan": [], "ubsan": []}
    for line in SUPPRESSIONS.read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        kind = line.split(":", 1)[0]
        runtime = "asan" if kind in ASAN_TYPES else "lsan" if kind in LSAN_TYPES else "ubsan"
        kinds[runtime].append(line)
    files = {}
    for runtime, lines in kinds.items():
        path = scratch / f"{runtime}.supp"
        path.write_text("\n".join(lines) + "\n")
        files[runtime] = path
    return files


def links_qt(program):
    needed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=60).stdout
    return "libQt6" in needed


def sanitizer_env(base, logs, supp, leaks):
    env = dict(base)
    env["QT_QPA_PLATFORM"] = "offscreen"
    # Reports of the program and of every program it starts go to files of its own log folder.
    common = f"log_path={logs}/report:print_stacktrace=1:external_symbolizer_path={SYMBOLIZER}"
    env["ASAN_OPTIONS"] = (f"{common}:detect_leaks={1 if leaks else 0}:abort_on_error=0:"
                           f"detect_stack_use_after_return=1:strict_init_order=1:suppressions={supp['asan']}")
    env["LSAN_OPTIONS"] = f"suppressions={supp['lsan']}"
    env["UBSAN_OPTIONS"] = f"{common}:halt_on_error=1:suppressions={supp['ubsan']}"
    return env


class Run:
    def __init__(self, name, command, folder, env, logs):
        self.name, self.command, self.folder, self.env, self.logs = name, command, folder, env, logs
        self.status, self.output, self.report, self.seconds = None, "", "", 0.0

    def __call__(self):
        started = time.monotonic()
        # Output goes to a file: a server the program leaves behind cannot hold the run open.
        output = self.logs.parent / f"{self.logs.name}.out"
        with open(output, "wb") as sink:
            try:
                process = subprocess.Popen(self.command, cwd=self.folder, env=self.env, stdout=sink,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                           start_new_session=True)
            except OSError as error:
                self.status = f"could not start: {error}"
                return self
            try:
                process.wait(timeout=BOUND)
                self.status = f"exit {process.returncode}" if process.returncode else None
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                self.status = f"still running after {BOUND} s"
        self.seconds = time.monotonic() - started
        self.output = output.read_text(errors="replace")
        reports = sorted(self.logs.glob("report*"), key=lambda report: report.stat().st_mtime)
        if reports:
            self.status = self.status or "a sanitizer reported"
            self.report = f"{len(reports)} report(s); the first, {reports[0].name}:\n" + reports[0].read_text(errors="replace")
        return self


def failure_blocks(output):
    """Each GoogleTest failure of the output: its file and line, and the lines that explain it."""
    blocks, current = [], None
    for line in output.splitlines():
        if ": Failure" in line:
            current = [line]
            blocks.append(current)
        elif current is not None and (line.startswith("[") or len(current) >= 12):
            current = None
        elif current is not None:
            current.append(line)
    return ["\n".join(block) for block in blocks]


def first_finding(report):
    """The report's headline and its first frames in our own code."""
    lines = report.splitlines()
    head = next((line for line in lines if "ERROR:" in line or "runtime error:" in line), lines[0] if lines else "")
    ours = [line.strip() for line in lines if line.strip().startswith("#") and "/../" in line
            and "/usr/" not in line.split(" in ", 1)[-1]][:3]
    return "\n".join([head.strip()] + ["  " + frame for frame in ours])


def sanitize(build, only):
    started = time.monotonic()
    runs = []
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="norvane-sanitizers-"))
    supp = suppression_files(scratch)
    listing_env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen")
    entries = ctest_entries(build, listing_env, required=False)
    by_program = {}
    for entry in entries:
        by_program.setdefault(entry.get("command", [""])[0], entry)
    gtest = {program for _, program, _ in programs(build)}

    def properties(entry):
        props = {p["name"]: p["value"] for p in entry.get("properties", [])}
        env = dict(os.environ)
        env.update(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        return props.get("WORKING_DIRECTORY"), env

    def add(name, command, folder, env, leaks):
        logs = scratch / name
        logs.mkdir()
        runs.append(Run(name, command, folder, sanitizer_env(env, logs, supp, leaks), logs))

    for name, program, folder in programs(build):
        if only and name not in only:
            continue
        entry = by_program.get(program, {})
        workdir, env = properties(entry)
        add(name, [program, "--gtest_shuffle", f"--gtest_random_seed={SEED}"], workdir or folder, env,
            leaks=not links_qt(program))
    # Tests that are no GoogleTest program run their command as CTest does.
    for entry in entries:
        command = entry.get("command", [""])
        if command[0] not in gtest and command[0] and (not only or entry["name"] in only):
            workdir, env = properties(entry)
            add(entry["name"], command, workdir or str(build), env, leaks=False)

    # The programs with the most tests start first.
    sizes = {name: sum(1 for entry in entries if entry.get("command", [""])[0] == program)
             for name, program, _ in programs(build)}
    runs.sort(key=lambda run: -sizes.get(run.name, 1))
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        done = list(pool.map(lambda run: run(), runs))
    failed = [run for run in done if run.status]
    for run in done:
        print(f"  {'FAILED' if run.status else 'passed'} {run.name} ({run.seconds:.0f} s)"
              f"{': ' + run.status if run.status else ''}")
    for run in failed:
        print(f"\n===== {run.name}: {run.status}")
        print("\n".join(run.output.splitlines()[-TAIL:]))
        for block in failure_blocks(run.output):
            print(block)
        if run.report:
            print("\n".join(run.report.splitlines()[:3 * TAIL]))
    for run in failed:
        if run.report:
            print(f"first finding of {run.name}: {first_finding(run.report.split(chr(10), 1)[1])}")
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"test: the sanitizer run took {time.monotonic() - started:.0f} s ({JOBS} programs at once)")
    print(f"sanitizers: {len(done) - len(failed)} of {len(done)} test programs passed whole "
          "under AddressSanitizer and UndefinedBehaviorSanitizer")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("count", "sanitize") or (sys.argv[1] == "count" and len(sys.argv) > 3):
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[2]).resolve()
    if sys.argv[1] == "count":
        count(build)
    else:
        sanitize(build, set(sys.argv[3:]))
