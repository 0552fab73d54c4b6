#!/usr/bin/env python3
"""The web server's figures beside nginx's, all on loopback, bounded:

- GET /api/callers of a 16-node BBS with wrk (4 threads, 64 connections,
  10 s), and the same bytes served by nginx as a static file (one worker,
  an unprivileged temporary instance with a config of its own), in the same run;
- 500 live clients on /api/events/stream: how long an appended caller takes to
  reach every one, the server's memory per live client, its idle CPU;
- the server's memory after 15,000 and 60,000 events dated today (the page
  shows the newest 200: what it holds must not grow with the day).

  serve_bench.py TOV TOV_DEMO_BBS
TOV_BENCH_SERVE_SECONDS shortens the wrk runs (default 10), TOV_BENCH_IDLE_SECONDS
the idle-CPU look (default 10)."""
import os
import re
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import time

LIVE_CLIENTS = 500
EVENTS_TODAY = (15000, 60000)
TIMEOUT = 30.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sixteen_nodes(demo, work):
    """The demo BBS, its two nodes copied to sixteen."""
    subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
    bbs = os.path.join(work, "BBS")
    nodes = []
    for n in range(1, 17):
        node = os.path.join(bbs, "NODE%d" % n)
        if not os.path.isdir(node):
            shutil.copytree(os.path.join(bbs, "NODE%d" % (2 - n % 2)), node)
        nodes.append(node)
    with open(os.path.join(bbs, "TOV.CFG"), "w", newline="") as f:
        f.write("".join(node + "\r\n" for node in nodes))
    return bbs


def get(port, target):
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
                   % target).encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return data.split(b"\r\n\r\n", 1)[1]


def wrk(url, seconds):
    out = subprocess.run(["wrk", "-t4", "-c64", "-d%ds" % seconds, "--latency", url],
                         check=True, capture_output=True, text=True, timeout=seconds + 60).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rate, float(p99.group(1)) * scale


def start_nginx(root, port):
    for sub in ("body", "proxy", "fastcgi", "uwsgi", "scgi", "logs"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    conf = os.path.join(root, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""worker_processes 1;
daemon off;
pid {root}/nginx.pid;
error_log {root}/logs/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  client_body_temp_path {root}/body;
  proxy_temp_path {root}/proxy;
  fastcgi_temp_path {root}/fastcgi;
  uwsgi_temp_path {root}/uwsgi;
  scgi_temp_path {root}/scgi;
  types {{ application/json json; }}
  server {{ listen 127.0.0.1:{port}; root {root}/www; }}
}}
""")
    return subprocess.Popen(["nginx", "-p", root, "-c", conf], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(port):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit("serve_bench: nothing listens on port %d" % port)


def caller_record(name, speed, date, log_on, log_off):
    def pascal(text, width):
        data = text.encode("latin-1")[:width]
        return bytes([len(data)]) + data + bytes(width - len(data))
    return (pascal(name, 35) + bytes(27) + speed.to_bytes(2, "little") + pascal(date, 8)
            + pascal(log_on, 5) + pascal(log_off, 5))


def live_clients(port, bbs, pid, idle_seconds):
    selector = selectors.DefaultSelector()
    clients = []
    before = rss_kb(pid)
    for _ in range(LIVE_CLIENTS):
        s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        s.sendall(b"GET /api/events/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        s.setblocking(False)
        clients.append(s)
        selector.register(s, selectors.EVENT_READ, bytearray())
    received = {s: bytearray() for s in clients}

    def read_until(marker, deadline):
        waiting = {s for s in clients if marker not in received[s]}
        arrived = {}
        while waiting and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=0.5):
                s = key.fileobj
                try:
                    chunk = s.recv(65536)
                except BlockingIOError:
                    continue
                if not chunk:
                    raise SystemExit("serve_bench: a live client was dropped")
                received[s] += chunk
                if s in waiting and marker in received[s]:
                    waiting.discard(s)
                    arrived[s] = time.monotonic()
        if waiting:
            raise SystemExit("serve_bench: %d live clients got no %r" % (len(waiting), marker))
        return arrived

    read_until(b"retry:", time.monotonic() + TIMEOUT)
    time.sleep(0.5)
    per_client_kb = (rss_kb(pid) - before) / LIVE_CLIENTS
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(idle_seconds)
    idle = (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start) * 100
    today = time.strftime("%d-%b-%y")
    line = "%s %s  BENCH NEWCOMER online at 28800 baud\r\n" % (today, time.strftime("%H:%M"))
    sent = time.monotonic()
    with open(os.path.join(bbs, "NODE1", "SYSTEM.LOG"), "a", newline="") as f:
        f.write(line)
    arrived = read_until(b"BENCH NEWCOMER", sent + TIMEOUT)
    latency = (max(arrived.values()) - sent) * 1000
    for s in clients:
        s.close()
    return latency, per_client_kb, idle


def events_memory(tov, bbs):
    """The server's RSS (KB) at start and after each batch of today's events."""
    port = free_port()
    server = subprocess.Popen([tov, "serve", "--listen", "127.0.0.1:%d" % port, bbs],
                              stdout=subprocess.DEVNULL)
    figures = []
    try:
        wait_for(port)
        figures.append((0, rss_kb(server.pid)))
        today = time.strftime("%d-%b-%y")
        log = os.path.join(bbs, "NODE1", "SYSTEM.LOG")
        written = 0
        for total in EVENTS_TODAY:
            with open(log, "a", newline="") as f:
                for i in range(written, total):
                    f.write("%s %02d:%02d  DAY CALLER %d online at 9600 baud\r\n"
                            % (today, 23, i * 60 // EVENTS_TODAY[-1], i))
            written = total
            newest = ("DAY CALLER %d online" % (total - 1)).encode()
            deadline = time.monotonic() + TIMEOUT
            while newest not in get(port, "/"):
                if time.monotonic() > deadline:
                    raise SystemExit("serve_bench: the page never showed the new events")
                time.sleep(0.2)
            figures.append((total, rss_kb(server.pid)))
    finally:
        server.terminate()
        server.wait(timeout=TIMEOUT)
    return figures


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tov, demo = sys.argv[1], sys.argv[2]
    for tool in ("wrk", "nginx"):
        if not shutil.which(tool):
            print("serve_bench: %s is not installed (scripts/deps bench installs it)" % tool,
                  file=sys.stderr)
            return 1
    seconds = int(os.environ.get("TOV_BENCH_SERVE_SECONDS", "10"))
    idle_seconds = float(os.environ.get("TOV_BENCH_IDLE_SECONDS", "10"))
    work = tempfile.mkdtemp(prefix="tov-serve-bench-")
    os.chmod(work, 0o755)  # nginx's worker may run as another user
    server = nginx = None
    try:
        bbs = sixteen_nodes(demo, os.path.join(work, "demo"))
        port, nginx_port = free_port(), free_port()
        server = subprocess.Popen([tov, "serve", "--listen", "127.0.0.1:%d" % port, bbs],
                                  stdout=subprocess.DEVNULL)
        wait_for(port)
        body = get(port, "/api/callers")
        www = os.path.join(work, "nginx", "www")
        os.makedirs(www)
        os.chmod(os.path.join(work, "nginx"), 0o755)
        with open(os.path.join(www, "callers.json"), "wb") as f:
            f.write(body)
        nginx = start_nginx(os.path.join(work, "nginx"), nginx_port)
        wait_for(nginx_port)
        if get(nginx_port, "/callers.json") != body:
            raise SystemExit("serve_bench: nginx does not serve the same bytes")
        tov_rate, tov_p99 = wrk("http://127.0.0.1:%d/api/callers" % port, seconds)
        nginx_rate, nginx_p99 = wrk("http://127.0.0.1:%d/callers.json" % nginx_port, seconds)
        # The live clients on a fresh server, so its memory is not what wrk's load left.
        server.terminate()
        server.wait(timeout=TIMEOUT)
        port = free_port()
        server = subprocess.Popen([tov, "serve", "--listen", "127.0.0.1:%d" % port, bbs],
                                  stdout=subprocess.DEVNULL)
        wait_for(port)
        get(port, "/api/callers")
        latency, per_client, idle = live_clients(port, bbs, server.pid, idle_seconds)
        server.terminate()
        server.wait(timeout=TIMEOUT)
        server = None
        memory = events_memory(tov, bbs)
        ratio = tov_rate / nginx_rate
        print("GET /api/callers, 16 nodes, %d bytes (wrk 4 threads, 64 connections, %d s):"
              % (len(body), seconds))
        print("  tov serve  %10.0f requests/s  p99 %6.2f ms" % (tov_rate, tov_p99))
        print("  nginx      %10.0f requests/s  p99 %6.2f ms  (one worker, static file)"
              % (nginx_rate, nginx_p99))
        print("  ratio      %10.2f x nginx (target at least 0.5; p99 under 5 ms): %s"
              % (ratio, "met" if ratio >= 0.5 and tov_p99 < 5 else "NOT MET"))
        print("%d live clients on /api/events/stream:" % LIVE_CLIENTS)
        print("  appended caller reached all in %7.1f ms (target under 200): %s"
              % (latency, "met" if latency < 200 else "NOT MET"))
        print("  memory per live client       %7.1f KB (target under 64): %s"
              % (per_client, "met" if per_client < 64 else "NOT MET"))
        print("  idle CPU with them connected %7.2f %% of a core over %.0f s (target under 0.5): %s"
              % (idle, idle_seconds, "met" if idle < 0.5 else "NOT MET"))
        start = memory[0][1]
        print("tov serve memory with today's events (no clients):")
        for events, kb in memory:
            print("  %6d events today  RSS %7.1f MB" % (events, kb / 1024))
        grown = (memory[-1][1] - start) / 1024
        print("  grown by %.1f MB after %d events (target under 8): %s"
              % (grown, memory[-1][0], "met" if grown < 8 else "NOT MET"))
        return 0
    finally:
        for process in (server, nginx):
            if process:
                process.terminate()
                process.wait(timeout=TIMEOUT)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
