#!/usr/bin/python3
"""The sample's weapons in the running program: the sample data is made into a program folder
(plain files, without the archive) and tb/weapons.lua, its weapon test-bed script, runs with
the test renderer under Xvfb. The script flies the sample dart, laser bolt, seeker and beam
at ships of another node and quits with status 0 only when every shot did what its
definition makes it do (see data/parts/74-weapontestbed.sh).

usage: weapons_testbed_test.py KESTRUNE TESTRENDERER_SO TLBTOOL MODELWRITER CLIENT_TESTS_DIR
"""
import os
import shutil
import subprocess
import sys

KESTRUNE, TESTRENDERER, TLBTOOL, MODELWRITER, CLIENT_TESTS = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, CLIENT_TESTS)
from programrun import XVFB, case, expect_in_order, finish, new_folder, run  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


@case("tb/weapons.lua: the sample dart, bolt, seeker and beam against ships of another node")
def weapons():
    if not XVFB:
        return "xvfb-run missing"
    root = new_folder(KESTRUNE, "kestrune-weapons-", TESTRENDERER)
    sample = root + "-sample"
    # The sample script writes its sources under data/ of its tree: run it on a copy.
    tree = root + "-tree"
    shutil.copytree(os.path.join(SOURCE, "data"), os.path.join(tree, "data"), ignore=shutil.ignore_patterns("src"))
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
    cfg = os.path.join(root, "config.ini")
    with open(cfg) as f:
        text = f.read()
    with open(cfg, "w") as f:
        f.write(text + "\n[Testbed]\nfile=tb/weapons.lua\n")
    status, log, out, err = run(root, use_xvfb=True, timeout=120)
    for d in (sample, tree) if os.environ.get("KEEP") else (root, sample, tree):
        shutil.rmtree(d, ignore_errors=True)
    assert "testbed: FAILED" not in log, log
    assert status == 0, "exit status %d\n%s\n%s" % (status, log, err)
    expect_in_order(log, [r"^testbed: dart gone ", r"^testbed: weapons all held$"])
    assert "lua error" not in log.lower(), log
    # The ships' mesh is the sample's own: no fallback.
    assert "meshname: 'shuttle'" not in log, log


finish()
