#!/usr/bin/python3
"""The program loads the shipped collision meshes: the sample data is made into a program
folder (plain files only, without the archive, so that the case's added definitions are read),
two standard objects are defined beside the sample's own and created, one over the sample
ship's mesh "shuttle" and one over a mesh without a file, and the program runs a few frames with the test
renderer under Xvfb. The shipped hxm/shuttle.obb must load (no fallback warning, no load error
for it) while the missing mesh falls back to "default" with its warning.

usage: sample_program_test.py KESTRUNE TESTRENDERER_SO TLBTOOL MODELWRITER CLIENT_TESTS_DIR
"""
import os
import shutil
import subprocess
import sys

KESTRUNE, TESTRENDERER, TLBTOOL, MODELWRITER, CLIENT_TESTS = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, CLIENT_TESTS)
from programrun import XVFB, case, finish, new_folder, run  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


@case("the shipped hxm/shuttle.obb loads through the program's collision-mesh loader")
def shuttle_mesh():
    if not XVFB:
        return "xvfb-run missing"
    root = new_folder(KESTRUNE, "kestrune-obb-", TESTRENDERER)
    sample = root + "-sample"
    # The sample script writes its sources under data/ of its tree: run it on a copy.
    tree = root + "-tree"
    shutil.copytree(os.path.join(SOURCE, "data"), os.path.join(tree, "data"),
                    ignore=shutil.ignore_patterns("src"))
    shutil.copytree(os.path.join(SOURCE, "tools", "obbwriter"), os.path.join(tree, "tools", "obbwriter"))
    env = dict(os.environ, TLBTOOL=TLBTOOL, MODELWRITER=MODELWRITER)
    subprocess.run([os.path.join(tree, "data", "make_sample_data.sh"), sample], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    for name in os.listdir(sample):
        if name in ("media.tlb", "drivers", "kestrune"):
            continue
        src = os.path.join(sample, name)
        dst = os.path.join(root, name)
        if os.path.isdir(src):
            shutil.copytree(src, dst, dirs_exist_ok=True)
        else:
            shutil.copy2(src, dst)
    assert os.path.getsize(os.path.join(root, "hxm", "shuttle.obb")) > 1000
    defs = os.path.join(root, "lua", "datagen", "makeobjtable_direct.lua")
    with open(defs, "a") as f:
        f.write('\nobject("obbcheck_hull", "StdObjectClass", "Generic", { MeshName = "shuttle" })\n'
                'object("obbcheck_nohull", "StdObjectClass", "Generic", { MeshName = "obbcheck_missing" })\n'
                # Prototypes are made when an object of the definition is first created.
                'OE.CreateObject("obbcheck_hull", { position = gvector(0, 0, 500) })\n'
                'OE.CreateObject("obbcheck_nohull", { position = gvector(0, 0, -500) })\n')
    cfg = os.path.join(root, "config.ini")
    with open(cfg) as f:
        text = f.read()
    with open(cfg, "w") as f:
        f.write(text.replace("quitafterframes=0", "quitafterframes=5"))
    status, log, out, err = run(root, use_xvfb=True, timeout=120)
    for d in (sample, tree) if os.environ.get("KEEP") else (root, sample, tree):
        shutil.rmtree(d, ignore_errors=True)
    assert status == 0, "exit status %d\n%s\n%s" % (status, log, err)
    assert "WARNING! Using default OBB for meshname: 'obbcheck_missing'" in log, log
    assert "meshname: 'shuttle'" not in log, log
    assert "Error loading OBBTree for shuttle" not in log, log


finish()
