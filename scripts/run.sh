#!/usr/bin/env bash
# Sets the machine up, builds, makes the sample data and runs on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
data/make_sample_data.sh build/run
# The program itself is not there yet: show the sample archive through the archive tool.
build/tools/tlbtool/tlbtool list build/run/media.tlb
build/tools/tlbtool/tlbtool extract build/run/media.tlb dat/motd.txt
