#!/usr/bin/env bash
# Starts the product on its local defaults: the local service with the demo organisation, then
# the desktop host when there is a display, otherwise the web build in a browser of your choice.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-config/local.json}
setting() { node -e "const c=require(process.argv[1]); console.log(process.argv[2].split('.').reduce((o,k)=>o[k], c))" "$(realpath "$config")" "$1"; }

data_dir=$(setting localService.dataDir)
mkdir -p "$data_dir"
build/service/korvel-service --config "$config" --port "$(setting localService.port)" \
  --data-dir "$data_dir" --demo-file "$(setting localService.demoFile)" &
service_pid=$!
echo "Mailed confirmation codes and temporary passwords arrive as files in $data_dir/mailbox."
trap 'kill $service_pid 2>/dev/null; wait 2>/dev/null' EXIT INT TERM

if [ -n "${DISPLAY:-}" ] && [ -x build/host/korvel ]; then
  echo "Starting the desktop host (close it from its tray icon: Quit)."
  build/host/korvel
else
  web_origin=$(setting webOrigin)
  echo "No display: serving the web build. Open ${web_origin}/ in a browser; the local service lists the demo users it can sign in."
  node e2e/support/serveClient.mjs client/dist "${web_origin##*:}"
fi
