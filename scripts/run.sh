#!/usr/bin/env bash
# Sets up, builds and starts the client. Arguments go to the client
# (for example: scripts/run.sh -server portal.example.org).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh vozor-helpdesk
exec "${VOZOR_BUILD_DIR:-build}/src/app/vozor-helpdesk" "$@"
