#!/usr/bin/env python3
"""The loopback game server for the online client's tests: HTTPS on 127.0.0.1 with the certificate
and key given, python3's standard library only.

    game_server.py CERT KEY LOG [LIFETIME_SECONDS]

Prints its port on the first line. Every request is appended to LOG as one JSON line, with the
serial number of the connection it came on (1 for the first TLS handshake, 2 for the next...):
connections are kept open between requests until the client closes them. Switches are
set at run time by JSON objects on standard input, one a line, each answered by "ok" on standard
output; the server stops when its input closes, or by itself after LIFETIME_SECONDS (1800), a
backstop for a test process that hangs: it must outlast any test's real run on a busy machine.

The game: a session per cookie ("zsession", set with its attributes on the first reply); a request
with a cookie the server does not know is logged as "wrong" and starts a new session. A session
gives its "name", "x", "y", "turn", "action", chat texts in "msg" and "commands" ("connecting",
"who", "disconnect") in the form field "position". The reply holds "users" (every other session and
bot: id, name, x, y, "0", turn as texts and the action, "wave" delivered once per recipient),
"msg" (every message row not yet sent to this session, its own included; system lines "-1"
"<name> joined"), "num_players" and, when asked, "who". A session silent for the "expiry" switch's
seconds expires; a "disconnect" ends it with an empty reply.

Switches (all optional, set with {"name": value, ...}):
  bots: n           scripted players walking a square near (8.59, 1.31), waving every 10 s and
                    chatting every 15 s
  bot_speed: f      the bots' clock runs f times as fast (1)
  empty: bool       every reply has an empty body
  raw: text         the next reply's body is this text, as given (once)
  raw_always: text  every reply's body is this text
  player_pos: [x,y] the next reply carries "player_pos" (once)
  stall: bool       replies hang until the switch is cleared; a server that stops meanwhile closes
                    the connection with no reply (never a late normal reply)
  many_users: n     n more users in every reply
  hostile: bool     those users' names and a chat text hold "%s%n", ESC sequences and CR LF:
                    10,000 characters for the first 34 users and the chat text, short for the rest
  big_reply: n      the next reply is n bytes of JSON (once)
  expiry: seconds   silence before a session expires (600: a test's polls on a busy machine may be
                    seconds apart in real time, and an expired session joins again)
  down: bool        the server stops answering: its open connections are closed and new ones are
                    closed before the TLS handshake, until the switch is cleared
  drop: true        the open connections are closed once (a broken connection); the server goes on
"""
import socket
import http.server
import json
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

CENTRE = (8.59, 1.31)
BOT_NAMES = ["Reuben", "Levi", "Judah", "Naphtali", "Gad", "Asher"]

lock = threading.Lock()
stopping = threading.Event()
started = time.monotonic()
switches = {"bots": 0, "empty": False, "raw": None, "raw_always": None, "player_pos": None,
            "stall": False, "many_users": 0, "hostile": False, "big_reply": 0, "expiry": 600.0, "bot_speed": 1.0,
            "down": False, "drop": False}
sessions = {}        # cookie -> session
messages = []        # [sender id, text] in order
log_file = None
next_id = [1]
context = None
handshakes = [0]     # connections whose TLS handshake completed
live = set()         # their sockets, while open


def now():
    return time.monotonic() - started


class Session:
    def __init__(self, cookie):
        self.cookie = cookie
        # Ids are whole numbers as text: message rows name their sender by them.
        self.id = "%d" % next_id[0]
        next_id[0] += 1
        self.name = ""
        self.x = self.y = self.turn = "0"
        self.seen = now()
        self.cursor = len(messages)
        self.joined = False
        self.waves = {}  # user id -> wave count delivered to this session


def hostile_text(seed):
    unit = "%s%n\x1b[31m\x1b]0;owned\x07\r\nX" + seed
    return (unit * (10000 // len(unit) + 1))[:10000]


def hostile_name(i):
    """The first 34 users get 10,000 characters (more than the 32 shown); the rest short hostile
    names, so that the reply stays under the client's 1 MiB cap."""
    return hostile_text(str(i)) if i < 34 else "%%s%%n\x1b[31m\r\n#%d" % i


def bot_time():
    return now() * float(switches["bot_speed"])


def bots():
    """The scripted players: their rows, chat lines and wave counts follow the clock."""
    t = bot_time()
    rows = []
    for i in range(int(switches["bots"])):
        phase = (t / 8.0 + i / 3.0) % 1.0  # one lap of the 2 x 2 square every 8 s
        side, f = int(phase * 4), (phase * 4) % 1.0
        corners = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
        (ax, ay), (bx, by) = corners[side], corners[(side + 1) % 4]
        x = CENTRE[0] + ax + (bx - ax) * f
        y = CENTRE[1] + ay + (by - ay) * f
        turn = [90.0, 0.0, -90.0, 180.0][side]
        rows.append({"id": "%d" % (9001 + i), "name": BOT_NAMES[i % len(BOT_NAMES)],
                     "x": x, "y": y, "turn": turn, "waves": int((t + 3 * i) // 10)})
    return rows


def bot_chat():
    """Appends the bots' chat lines that came due: one per bot every 15 s."""
    t = bot_time()
    for i in range(int(switches["bots"])):
        due = int((t + 5 * i) // 15)
        key = "%d" % (9001 + i)
        said = bot_chat.said.get(key, 0)
        while said < due:
            said += 1
            messages.append([key, "Shalom from %s (%d)" % (BOT_NAMES[i % len(BOT_NAMES)], said)])
        bot_chat.said[key] = said


bot_chat.said = {}


def expire():
    limit = float(switches["expiry"])
    for cookie in [c for c, s in sessions.items() if now() - s.seen > limit]:
        del sessions[cookie]


def game_reply(session, position):
    commands = position.get("commands") or []
    if "disconnect" in commands:
        sessions.pop(session.cookie, None)
        return b""
    for key in ("name", "x", "y", "turn"):
        if isinstance(position.get(key), str):
            setattr(session, key, position[key])
    session.action = position.get("action") if isinstance(position.get("action"), str) else ""
    if session.action == "wave":
        session.wavecount = getattr(session, "wavecount", 0) + 1
    if not session.joined:
        session.joined = True
        messages.append(["-1", "%s joined" % session.name])
    for text in position.get("msg") or []:
        if isinstance(text, str):
            messages.append([session.id, text])
    bot_chat()

    users = []
    for other in sessions.values():
        if other is session or not other.joined:
            continue
        count = getattr(other, "wavecount", 0)
        action = "wave" if session.waves.get(other.id, 0) < count else ""
        session.waves[other.id] = count
        users.append([other.id, other.name, other.x, other.y, "0", other.turn, action])
    for bot in bots():
        action = "wave" if session.waves.get(bot["id"], 0) < bot["waves"] else ""
        session.waves[bot["id"]] = bot["waves"]
        users.append([bot["id"], bot["name"], repr(bot["x"]), repr(bot["y"]), "0",
                      repr(bot["turn"]), action])
    for i in range(int(switches["many_users"])):
        name = hostile_name(i) if switches["hostile"] else "user%d" % i
        users.append(["%d" % (100000 + i), name, "%.3f" % (CENTRE[0] + (i % 40) * 0.1),
                      "%.3f" % (CENTRE[1] + (i // 40) * 0.1), "0", "0", ""])
    rows = [list(m) for m in messages[session.cursor:]]
    session.cursor = len(messages)
    if switches["hostile"]:
        rows.append(["100000", hostile_text("chat")])
    reply = {"users": users}
    if "who" in commands:
        names = [s.name for s in sessions.values() if s.joined]
        names += [b["name"] for b in bots()]
        if switches["hostile"]:
            names += [hostile_name(i)[:200] for i in range(int(switches["many_users"]))]
        reply["who"] = names
    if switches["player_pos"] is not None:
        reply["player_pos"] = [float(v) for v in switches["player_pos"]]
        switches["player_pos"] = None
    reply["num_players"] = len([s for s in sessions.values() if s.joined]) + len(bots()) + \
        int(switches["many_users"])
    reply["msg"] = rows
    return json.dumps(reply, separators=(",", ":")).encode()


def close_live():
    """Ends every open connection without a reply; a handler blocked on it sees the end."""
    for sock in list(live):
        try:
            # The plain socket's shutdown: the TLS object stays with its handler's thread.
            socket.socket.shutdown(sock, socket.SHUT_RDWR)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def verify_request(self, request, client_address):
        # A server that is down takes the connection and closes it at once.
        return not switches["down"]

    def handle_error(self, request, client_address):
        # A failed handshake (a client that does not trust the test CA) or a connection ended
        # mid-request is part of the tests, not an error of the server.
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # The handshake runs on the connection's own thread, bounded, so that a client that never
        # completes it holds up no other.
        self.request.settimeout(10)
        self.request = context.wrap_socket(self.request, server_side=True)
        self.request.settimeout(None)
        with lock:
            handshakes[0] += 1
            self.serial = handshakes[0]
            live.add(self.request)
        super().setup()

    def finish(self):
        with lock:
            live.discard(self.request)
        try:
            super().finish()
        except OSError:
            pass
        self.request.close()

    def do_POST(self):
        length = min(int(self.headers.get("Content-Length") or 0), 1 << 22)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        form = urllib.parse.parse_qs(body, keep_blank_values=True)
        text = (form.get("position") or [""])[0]
        try:
            position = json.loads(text)
            if not isinstance(position, dict):
                position = {}
        except ValueError:
            position = {}
        cookie_header = self.headers.get("Cookie") or ""
        cookie = ""
        for part in cookie_header.split(";"):
            name, _, value = part.strip().partition("=")
            if name == "zsession":
                cookie = value
        set_cookie = None
        with lock:
            expire()
            if cookie in sessions:
                cookie_state = "ok"
            else:
                cookie_state = "wrong" if cookie_header else "none"
                cookie = secrets.token_hex(16)
                sessions[cookie] = Session(cookie)
                set_cookie = "zsession=%s; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=600" % cookie
            session = sessions[cookie]
            session.seen = now()
            kind = "game"
            if switches["big_reply"]:
                size = int(switches["big_reply"])
                switches["big_reply"] = 0
                pad = "x" * max(0, size - 40)
                reply = ('{"users":[],"msg":[["-1","%s"]]}' % pad).encode()
                kind = "big"
            elif switches["raw"] is not None:
                reply = switches["raw"].encode()
                switches["raw"] = None
                kind = "raw"
            elif switches["raw_always"] is not None:
                reply = switches["raw_always"].encode()
                kind = "raw"
            elif switches["empty"]:
                reply = b""
                kind = "empty"
            else:
                reply = game_reply(session, position)
            stall = switches["stall"]
            entry = {"t": round(now(), 3), "path": self.path, "connection": self.serial,
                     "cookie": cookie_state,
                     "session": session.id, "position": position if text else None,
                     "reply": "stall" if stall else kind}
            log_file.write(json.dumps(entry) + "\n")
            log_file.flush()
        # A stalled reply hangs until the switch is cleared or the server stops (bounded).
        while stall and not stopping.is_set() and switches["stall"]:
            stopping.wait(0.05)
        if stall and switches["stall"]:
            # Stopping: a reply now would pass for the server's answer, so the client only sees
            # the connection end.
            self.close_connection = True
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        if set_cookie:
            self.send_header("Set-Cookie", set_cookie)
        self.end_headers()
        try:
            self.wfile.write(reply)
        except OSError:
            pass

    def log_message(self, *args):
        pass


def main():
    global log_file, context
    cert, key, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 1800.0
    log_file = open(log_path, "a", encoding="utf-8")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)

    def stop():
        stopping.set()
        server.shutdown()

    def read_switches():
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                update = json.loads(line)
                with lock:
                    for name in update:
                        if name not in switches:
                            raise ValueError("unknown switch " + name)
                    for name, value in update.items():
                        switches[name] = value
                    if update.get("down") or update.get("drop"):
                        close_live()
                    switches["drop"] = False
                print("ok", flush=True)
            except ValueError as e:
                print("error " + str(e), flush=True)
        stop()

    threading.Thread(target=read_switches, daemon=True).start()
    timer = threading.Timer(lifetime, stop)
    timer.daemon = True
    timer.start()
    server.serve_forever(poll_interval=0.1)
    timer.cancel()


if __name__ == "__main__":
    main()
