#!/bin/sh
# The relay's page answers against nginx serving the same page bytes as a
# static file, one worker each, side by side: wrk -t1 -c$CONNS (default 50)
# for SECONDS (default 10) on each, $ROUNDS times (default 2), alternating.
# Prints each rate and the ratio. PAGE chooses what is asked (default a
# stock page; "/list.html?codes=600519,601939" a list page).
# usage: [PAGE=...] [CONNS=n] [ROUNDS=n] sh tools/bench/vsnginx.sh [seconds]
# (after scripts/build.sh; needs nginx and wrk: scripts/deps.sh test
# installs them)
set -eu
cd "$(dirname "$0")/../.."
SECS="${1:-10}"
WORK=$(mktemp -d)
R=$((21000 + $$ % 10000)); N=$((R + 1))
"${RELAY_BIN:-build/relay/penwicket-portal}" --demo --port "$R" >/dev/null 2>&1 &
RELAY=$!
trap 'kill $RELAY 2>/dev/null; [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null; rm -rf "$WORK"' EXIT INT TERM
sleep 0.5
PAGE="${PAGE:-/sh601939.html?StockCode=601939}"
CONNS="${CONNS:-50}"
ROUNDS="${ROUNDS:-2}"
FILE="${PAGE%%\?*}"
mkdir -p "$WORK/www"
wrk -t1 -c1 -d1s "http://127.0.0.1:$R$PAGE" >/dev/null # the page made and kept once
mkdir -p "$(dirname "$WORK/www$FILE")"
curl -s "http://127.0.0.1:$R$PAGE" >"$WORK/www$FILE"
cat >"$WORK/nginx.conf" <<NGX
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/body; proxy_temp_path $WORK/proxy;
  fastcgi_temp_path $WORK/fastcgi; uwsgi_temp_path $WORK/uwsgi; scgi_temp_path $WORK/scgi;
  server { listen 127.0.0.1:$N; root $WORK/www; default_type "text/html; charset=gb2312"; }
}
NGX
nginx -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/error.log"
sleep 0.3
rate() { wrk -t1 -c"$CONNS" -d"${SECS}s" "$1" | awk '/Requests\/sec/ {print int($2)}'; }
for round in $(seq 1 "$ROUNDS"); do
    r=$(rate "http://127.0.0.1:$R$PAGE")
    n=$(rate "http://127.0.0.1:$N$PAGE")
    echo "round $round: relay $r/s, nginx $n/s, ratio $(awk "BEGIN {printf \"%.2f\", $r / $n}")"
done
