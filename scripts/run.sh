#!/usr/bin/env bash
# Sets the machine up, builds, makes the sample data beside the program and runs it there.
# Without a display the program runs under Xvfb and quits after 300 frames.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
data/make_sample_data.sh build
build/tools/tlbtool/tlbtool list build/media.tlb
if [ -n "${DISPLAY:-}" ]; then
  status=0; build/kestrune "$@" || status=$?
else
  sed -i 's/^quitafterframes=.*/quitafterframes=300/' build/config.ini
  status=0
  xvfb-run -a -s "-screen 0 1280x720x24" env LIBGL_ALWAYS_SOFTWARE=1 build/kestrune "$@" || status=$?
  # Only this run quits by itself: a later start on a display plays on.
  sed -i 's/^quitafterframes=.*/quitafterframes=0/' build/config.ini
fi
echo "kestrune exited with status $status; its log is build/errors.log:"
cat build/errors.log
exit "$status"
