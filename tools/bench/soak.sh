#!/bin/sh
# Soak of penwicket-portal: 60 s of 8 keep-alive clients (wrk) while 500 idle
# connections are held open and 20 clients send their heads a byte every 4 s.
# Prints answers per second, latency percentiles and the relay's memory.
# usage: sh tools/bench/soak.sh [seconds]   (after scripts/build.sh; installs
# wrk when missing). RELAY_BIN names another relay binary to compare.
set -eu
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN="${1:-60}"
command -v wrk >/dev/null 2>&1 || {
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends wrk >/dev/null
}
PORT=$((20000 + $$ % 20000))
"${RELAY_BIN:-build/relay/penwicket-portal}" --demo --port "$PORT" >/dev/null 2>&1 &
RELAY=$!
trap 'kill $RELAY $HOLD 2>/dev/null || true' EXIT INT TERM
sleep 0.5
rss() { awk '/VmRSS/ {print $2 / 1024 " MB"}' "/proc/$RELAY/status"; }
echo "RSS at start: $(rss)"
python3 - "$PORT" "$SECONDS_TO_RUN" <<'PY' &
import socket, sys, time
port, seconds = int(sys.argv[1]), int(sys.argv[2])
idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(500)]
slow = [socket.create_connection(("127.0.0.1", port)) for _ in range(20)]
head = b"GET /sh601939.html HTTP/1.1\r\nHost: x\r\n\r\n"
end, i = time.time() + seconds + 5, 0
while time.time() < end:
    for s in list(slow):
        try:
            s.send(head[i % len(head):i % len(head) + 1])
        except OSError: # cut off after 10 s: another one takes its place
            slow.remove(s)
            slow.append(socket.create_connection(("127.0.0.1", port)))
    i += 1
    time.sleep(4)
PY
HOLD=$!
sleep 2
wrk -t2 -c8 -d"${SECONDS_TO_RUN}s" --latency "http://127.0.0.1:$PORT/sh601939.html?StockCode=601939"
echo "RSS at end: $(rss)"
