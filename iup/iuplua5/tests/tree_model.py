#!/usr/bin/python3
"""A model of the tree control's flat node array, written apart from the C++ code.

Usage: tree_model.py SEED STEPS

Prints a Lua chunk that replays a random sequence of node operations on a new tree through
iup.TreeSetAttribute and, after every step, compares NAME, KIND, DEPTH, PARENT, STATE of every
node (and one past the end) and VALUE with what the model expects; the chunk raises an error
naming the first difference.

The model: nodes in display order, each with a title, a kind, a depth and an expanded flag;
a new tree holds one expanded branch with an empty title, selected. A node is inserted right
after its reference (negative: the selected node, or the last one without a selection; past
the end: the last one): after a branch as its first child, after a leaf as its next sibling.
The selection stays on its node. Deleting renumbers the later nodes; the selection moves as
the tree list moves it.
"""
import random
import sys


class Tree:
    def __init__(self):
        self.nodes = [{"title": "", "leaf": False, "depth": 0, "expanded": True}]
        self.sel = 0

    def valid(self, i):
        return 0 <= i < len(self.nodes)

    def resolve(self, i):
        return self.sel if i < 0 else i

    def add(self, ref, title, leaf):
        if not self.nodes:
            at, depth = 0, 0
        else:
            if ref < 0:
                ref = self.sel if self.sel >= 0 else len(self.nodes) - 1
            ref = min(ref, len(self.nodes) - 1)
            r = self.nodes[ref]
            depth = r["depth"] + (0 if r["leaf"] else 1)
            at = ref + 1
        self.nodes.insert(at, {"title": title, "leaf": leaf, "depth": depth, "expanded": not leaf})
        if self.sel >= at:
            self.sel += 1

    def remove(self, a):
        c = self.nodes[a]["depth"]
        wasleaf = self.nodes[a]["leaf"]
        del self.nodes[a]
        s = self.sel
        if s <= 0:
            return
        count = len(self.nodes)

        def earlier(start):
            for i in range(start, -1, -1):
                if self.nodes[i]["depth"] <= c:
                    return i
            return 0

        if s >= count:
            s = count - 1 if wasleaf else earlier(count - 1)
        elif s == a:
            if self.nodes[a]["depth"] != c:
                s = a - 1 if wasleaf else earlier(a - 1)
        elif s > a:
            s -= 1
        self.sel = s

    def delete(self, i, mode):
        i = self.resolve(i)
        if mode <= 1 and not self.valid(i):
            return
        if mode in (0, 1):
            depth = self.nodes[i]["depth"]
            end = i + 1
            while end < len(self.nodes) and self.nodes[end]["depth"] > depth:
                end += 1
            for k in range(end - 1, i, -1):
                self.remove(k)
            if mode == 1 and i > 0:
                self.remove(i)
        elif mode == 3:
            for k in range(len(self.nodes) - 1, 0, -1):
                self.remove(k)

    def select(self, i):
        if i >= len(self.nodes):
            return
        self.sel = i if i >= 0 else -1

    def set_state(self, i, expanded):
        i = self.resolve(i)
        if self.valid(i) and not self.nodes[i]["leaf"]:
            self.nodes[i]["expanded"] = expanded

    def set_name(self, i, title):
        i = self.resolve(i)
        if self.valid(i):
            self.nodes[i]["title"] = title

    def parent(self, i):
        if not self.valid(i) or i <= 0:
            return -1
        d = self.nodes[i]["depth"]
        for k in range(i - 1, -1, -1):
            if self.nodes[k]["depth"] < d:
                return k
        return -1

    def reads(self):
        out = []
        for i in range(len(self.nodes) + 1):
            v = self.valid(i)
            n = self.nodes[i] if v else None
            out.append(("NAME", i, n["title"] if v else None))
            out.append(("KIND", i, ("LEAF" if n["leaf"] else "BRANCH") if v else None))
            out.append(("DEPTH", i, str(n["depth"] if v else -1)))
            out.append(("PARENT", i, str(self.parent(i))))
            out.append(("STATE", i, None if not v or n["leaf"] else ("EXPANDED" if n["expanded"] else "COLLAPSED")))
        return out


def lua_string(s):
    return "nil" if s is None else '"' + s + '"'


def main():
    seed, steps = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    t = Tree()
    print("local t = iup.tree{}")
    print("local h = t.handle")
    print("local function check(step, name, id, want)")
    print("  local got = iup.TreeGetAttribute(h, name, id)")
    print("  if got ~= want then error(string.format('step %d: %s%d is %s, the model says %s', step, name, id, tostring(got), tostring(want)), 0) end")
    print("end")
    serial = 0
    for step in range(steps):
        count = len(t.nodes)
        op = rnd.choice(["ADDLEAF", "ADDBRANCH", "ADDLEAF", "ADDBRANCH", "DELNODE", "VALUE", "STATE", "NAME"])
        ref = rnd.randint(-1, count)
        if op in ("ADDLEAF", "ADDBRANCH"):
            serial += 1
            title = "n%d" % serial
            t.add(ref, title, op == "ADDLEAF")
            print('iup.TreeSetAttribute(h, "%s", %d, "%s")' % (op, ref, title))
        elif op == "DELNODE":
            mode = rnd.choice([("SELECTED", 1), ("CHILDREN", 0), ("ALL", 3), ("SELECTED", 1), ("CHILDREN", 0)])
            if mode[1] == 3 and rnd.random() < 0.7:
                mode = ("SELECTED", 1)
            t.delete(ref, mode[1])
            print('iup.TreeSetAttribute(h, "DELNODE", %d, "%s")' % (ref, mode[0]))
        elif op == "VALUE":
            t.select(ref)
            print('iup.SetAttribute(h, "VALUE", "%d")' % ref)
        elif op == "STATE":
            expanded = rnd.random() < 0.5
            t.set_state(ref, expanded)
            print('iup.TreeSetAttribute(h, "STATE", %d, "%s")' % (ref, "EXPANDED" if expanded else "COLLAPSED"))
        else:
            serial += 1
            title = "r%d" % serial
            t.set_name(ref, title)
            print('iup.TreeSetAttribute(h, "NAME", %d, "%s")' % (ref, title))
        for name, i, want in t.reads():
            print('check(%d, "%s", %d, %s)' % (step, name, i, lua_string(want)))
        print('do local v = iup.GetAttribute(h, "VALUE") if v ~= "%d" then error("step %d: VALUE is " .. tostring(v) .. ", the model says %d", 0) end end' % (t.sel, step, t.sel))
    print("t:destroy()")
    print("return %d" % len(t.nodes))


if __name__ == "__main__":
    main()
