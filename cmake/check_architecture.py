#!/usr/bin/python3
"""Checks the README's architecture table against the build's libraries and their links.

usage: check_architecture.py README ARCHITECTURE_TXT

ARCHITECTURE_TXT is what kr_write_architecture (cmake/kr.cmake) writes at configure time: one
line "<target> <kind> <folder>: <links>" per library. Each table row names libraries (with
their folder in parentheses) and the libraries they link; "nothing" and "system libraries
only" list none, and "`a` also `b`" in the parentheses adds b to a's links. Every row must
name libraries of the build with exactly those links and that folder, and every library made
by kr_library outside a tests folder must have a row. Prints each difference and exits 1 when there is one."""
import re
import sys

TICKED = re.compile(r"`([^`]+)`")


def read_build(path):
    libs = {}
    for line in open(path):
        head, _, links = line.rstrip("\n").partition(": ")
        if not head:
            continue
        name, kind, folder = head.split(" ", 2)
        libs[name] = (kind, folder, set(links.split()))
    return libs


def split_top(text, sep=","):
    """text split at sep outside parentheses."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        depth += (ch == "(") - (ch == ")")
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    return [p.strip() for p in parts if p.strip()]


def read_table(path):
    """[(names with folder or None, also {name: extra links}, links)] of the table's rows."""
    text = open(path).read()
    m = re.search(r"^## Architecture\n(.*?)(?=^##|\Z)", text, re.M | re.S)
    if not m:
        raise SystemExit("no Architecture section in %s" % path)
    rows = []
    for line in m.group(1).splitlines():
        if not line.startswith("| `"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2:
            raise SystemExit("a row of two cells expected: %s" % line)
        items = []
        for item in split_top(cells[0]):
            name = TICKED.match(item)
            if not name:
                raise SystemExit("a row item without a library name: %s" % line)
            paren = re.search(r"\((.*)\)", item)
            folder = None
            if paren:
                first = re.match(r"`([^`]+)`", paren.group(1))
                folder = first.group(1) if first else ""
            items.append([name.group(1), folder, paren is not None])
        # An item without parentheses shares the folder of the next one that has them; the
        # last one without them is the folder of its own name.
        for i in range(len(items) - 1, -1, -1):
            if not items[i][2]:
                items[i][1] = items[i + 1][1] if i + 1 < len(items) else items[i][0]
        also = {}
        for a, b in re.findall(r"`(\w+)` also `(\w+)`", cells[0]):
            also.setdefault(a, set()).add(b)
        links = set() if cells[1] in ("nothing", "system libraries only") else set(TICKED.findall(cells[1]))
        rows.append(([(n, f) for n, f, _ in items], also, links))
    return rows


def check(readme, build_txt):
    libs = read_build(build_txt)
    problems, listed = [], set()
    for names, also, links in read_table(readme):
        for name, folder in names:
            listed.add(name)
            if name not in libs:
                problems.append("the README lists %s, which the build has no library of" % name)
                continue
            _, real_folder, real_links = libs[name]
            want = links | also.get(name, set())
            if want != real_links:
                problems.append("%s links %s in the build, the README says %s (missing %s, extra %s)" % (
                    name, " ".join(sorted(real_links)) or "nothing", " ".join(sorted(want)) or "nothing",
                    " ".join(sorted(real_links - want)) or "-", " ".join(sorted(want - real_links)) or "-"))
            if folder and folder != real_folder:
                problems.append("%s lies in %s, the README says %s" % (name, real_folder, folder))
    for name, (kind, folder, _) in sorted(libs.items()):
        # Test hosts (libraries in a tests folder) have no row.
        if kind == "kr" and "tests" not in folder.split("/") and name not in listed:
            problems.append("the library %s (%s) has no row in the README" % (name, folder))
    return problems


if __name__ == "__main__":
    found = check(sys.argv[1], sys.argv[2])
    for p in found:
        print(p)
    sys.exit(1 if found else 0)
