#!/usr/bin/env python3
"""The relay's CPU for request heads that come a byte at a time.

Starts build/relay/penwicket-portal --demo (or $RELAY_BIN), then on each of
CONNECTIONS connections at once sends a 10 KB head (about 200 header lines)
one byte per write, and prints the relay's CPU time (user + system, from
/proc) for the whole of it and each answer's status.

usage: python3 tools/bench/slowhead.py [connections (default 20)] [line bytes (default 50)]
Short lines make many of them: 5-byte lines give some 2,000 in the 10 KB.
"""
import os, re, select, socket, subprocess, sys, time

connections = int(sys.argv[1]) if len(sys.argv) > 1 else 20
line_bytes = max(5, int(sys.argv[2]) if len(sys.argv) > 2 else 50)
relay_bin = os.environ.get("RELAY_BIN", "build/relay/penwicket-portal")
relay = subprocess.Popen([relay_bin, "--demo", "--port", "0"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
port = None
for line in relay.stdout:
    m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if m:
        port = int(m.group(1))
        break
if port is None:
    sys.exit("the relay said no address")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


head = b"GET /sh600519.html?StockCode=600519 HTTP/1.1\r\nHost: bench\r\n"
i = 0
while len(head) < 10 * 1024 - 60:
    name = b"x%d" % i
    head += name + b":" + b"p" * max(0, line_bytes - len(name) - 3) + b"\r\n"
    i += 1
head += b"\r\n"
lines = head.count(b"\n")

try:
    socks = []
    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", port))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        socks.append(s)
    before = cpu_seconds(relay.pid)
    started = time.monotonic()
    for k in range(len(head)):
        for s in socks:
            s.send(head[k:k + 1])
        time.sleep(0.0001)  # each byte a read of its own at the relay
    statuses = []
    for s in socks:
        s.settimeout(30)
        answer = s.recv(64)
        statuses.append(answer.split(b" ")[1].decode() if answer else "closed")
    spent = cpu_seconds(relay.pid) - before
    print(f"{connections} connections, a {len(head)}-byte head of {lines} lines each, "
          f"one byte a write, in {time.monotonic() - started:.1f} s: relay CPU {spent:.2f} s; "
          f"answers {sorted(set(statuses))}")
finally:
    relay.terminate()
    relay.wait()
