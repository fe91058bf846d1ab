#!/usr/bin/env python3
"""Runs each unit-test (GoogleTest) binary of a build whole, once, in one process: the cases
one after another must pass as they do one per process (no case may lean on what another left
behind, nor miss what another set up).

The binaries are those of the tests CTest runs one case at a time (the discovered cases,
whose command names the binary and a --gtest_filter): the cases that share a command (the
binary, and a wrapper with its options where there is one) run together in one process, in
their working folder and environment. The processes run side by side, up to the given
number at once.

usage: unit-whole.py BUILD_DIR [JOBS]
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import time

LIMIT = 900  # seconds for one binary: an upper bound for a loaded machine


def binaries(build):
    """{command (the binary, after its wrapper if any): (working folder, environment, the
    cases' filters)} from CTest's list of the tests."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing).get("tests", []):
        cmd = test.get("command") or []
        filters = [i for i, a in enumerate(cmd) if a.startswith("--gtest_filter=")]
        if not filters or filters[0] == 0:
            continue
        # The binary with what comes before it (a wrapper such as the X server's).
        cmd = tuple(cmd[:filters[0]])
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        env = {}
        for item in props.get("ENVIRONMENT", []) or []:
            name, _, value = item.partition("=")
            env[name] = value
        folder, _env, cases = found.setdefault(cmd, (props.get("WORKING_DIRECTORY", build), env, []))
        cases.append(test["command"][filters[0]][len("--gtest_filter="):])
    return found


def run(command, folder, env, cases):
    start = time.monotonic()
    try:
        # The cases CTest runs with this command, all in one process.
        p = subprocess.run(list(command) + ["--gtest_brief=1", "--gtest_filter=" + ":".join(cases)], cwd=folder, env=dict(os.environ, **env),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LIMIT)
        code, out = p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, out = "timeout after %d s" % LIMIT, (e.stdout or b"").decode(errors="replace")
    return command, code, out, time.monotonic() - start


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    found = binaries(build)
    if not found:
        print("no unit-test binaries listed in %s" % build)
        return 1
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for command, code, out, took in pool.map(lambda c: run(c, *found[c]), sorted(found)):
            name = " ".join(os.path.relpath(a, build) if os.path.isabs(a) else a for a in command)
            if code == 0:
                print("ok   %s (%.0f s)" % (name, took))
            else:
                failed.append(name)
                print("FAIL %s: status %s (%.0f s)\n%s" % (name, code, took, out[-6000:]))
    print("%d unit-test runs whole, %d failed%s" % (len(found), len(failed), (": " + " ".join(failed)) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
