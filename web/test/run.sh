#!/usr/bin/env bash
# The page's browser tests: puppeteer-core from the lock file (npm's registry,
# once), then page_test.mjs against the built site.
#   web/test/run.sh SITE BUILD_DIR EXAMPLES_DIR SHOTS_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
mkdir -p "$4"
exec node "$here/page_test.mjs" "$@"
