#!/usr/bin/python3
"""A pupil's own program on the referee's socket: the protocol of
referee/protocol.h spoken by hand, and the attacks of a pupil with a shell.
Run as the pupil (real_users.py starts it with setpriv).

Every command prints one JSON line with what it saw. Those that attack while
another pupil plays print "ready" first and hold until their standard input
closes.

  forge SOCKET                       requests that no game played: each on a connection of its own
  stop-mid-save SOCKET NAME RIGHT    a game whose end is sent, then her own client stopped (SIGSTOP)
  stop-mid-request SOCKET NAME RIGHT the same, stopped halfway through the end's bytes
  connections SOCKET COUNT           COUNT connections held open, each greeted
  flood-bytes SOCKET                 bytes without end on several connections
  partial SOCKET                     messages begun and never finished
  proxy LISTEN SOCKET LOG            passes a client's connections on, noting what it sent
  replay SOCKET LOG MUTATION         the noted requests sent again, changed as MUTATION says
"""

import json
import os
import random
import resource
import select
import signal
import socket
import sys
import threading
import time

TIMEOUT = 10.0


def encode(word, *parts):
    parts = [p if isinstance(p, bytes) else str(p).encode() for p in parts]
    head = " ".join([word] + [str(len(p)) for p in parts])
    return head.encode() + b"\n" + b"".join(parts)


def split_messages(data):
    """The messages of a stream of requests, as (word, [parts])."""
    messages = []
    while data:
        head, _, rest = data.partition(b"\n")
        word, *sizes = head.decode().split(" ")
        parts = []
        for size in map(int, sizes):
            parts.append(rest[:size])
            rest = rest[size:]
        messages.append((word, parts))
        data = rest
    return messages


class Closed(Exception):
    """The service closed the connection."""


class Wire:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(TIMEOUT)
        self.sock.connect(path)
        self.buffer = b""

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise Closed()
        self.buffer += chunk

    def read(self):
        while b"\n" not in self.buffer:
            self._fill()
        head, _, rest = self.buffer.partition(b"\n")
        word, *sizes = head.decode().split(" ")
        needed = sum(map(int, sizes))
        while len(rest) < needed:
            self._fill()
            head, _, rest = self.buffer.partition(b"\n")
        parts = []
        for size in map(int, sizes):
            parts.append(rest[:size].decode("utf-8", "replace"))
            rest = rest[size:]
        self.buffer = rest
        return [word] + parts

    def ask(self, word, *parts):
        self.send(encode(word, *parts))
        return self.read()

    def closed_soon(self):
        """Whether the service closes the connection within the timeout,
        whatever it answers first."""
        try:
            while True:
                self._fill()
        except Closed:
            return True
        except (socket.timeout, OSError):
            return False

    def hello(self):
        answer = self.ask("hello", "1")
        if answer != ["hello", "1"]:
            raise AssertionError(f"hello answered {answer}")
        return self


def greeted(path):
    return Wire(path).hello()


def play_right(wire, name, right):
    """A game of RIGHT right answers: what the service answered."""
    answers = [wire.ask("begin", name.encode())]
    for _ in range(right):
        question = wire.ask("next")
        answers.append(question)
        answers.append(wire.ask("answer", 6 * int(question[2])))
    return answers


def wait_for_stdin_to_close():
    while sys.stdin.buffer.read(4096):
        pass


def report(**what):
    print(json.dumps(what), flush=True)


def ready():
    print("ready", flush=True)


# --- forge ---------------------------------------------------------------------

def forge(path):
    """Requests of a record or a history that was never played. Each sends
    its bytes after the greeting (or instead of it) and notes the answer and
    whether the service then closed the connection."""
    attempts = {
        # The old helper's save, as its command line read it.
        "helper save": [b"save 2 4\n99Anna"],
        "helper save after hello": [encode("hello", "1"), b"save 2 4\n99Anna"],
        "end without a game": [encode("hello", "1"), encode("end", "exit")],
        "end at once": [encode("hello", "1"), encode("begin", "Bruno"), encode("end", "exit")],
        "answer before a question": [encode("hello", "1"), encode("begin", "Bruno"), encode("answer", "24")],
        "a verdict sent as a request": [encode("hello", "1"), encode("begin", "Bruno"),
                                        encode("verdict", "1", "99", "0")],
        "an end with a score": [encode("hello", "1"), encode("begin", "Bruno"), encode("end", "exit", "99")],
        "a begin with an account": [encode("hello", "1"), encode("begin", "Anna", "1000")],
        "a begin with a date": [encode("hello", "1"), encode("begin", "Anna", "2020-01-01T08:00:00")],
        "a game added": [encode("hello", "1"), encode("game", "Anna", "99", "0", "2020-01-01")],
        "the history erased": [encode("hello", "1"), encode("erase", "storia")],
        "another version": [encode("hello", "2")],
        "no greeting": [encode("begin", "Bruno")],
        "a second greeting": [encode("hello", "1"), encode("hello", "1")],
        "a size with a leading zero": [encode("hello", "1"), b"begin 05\nBruno"],
    }
    seen = {}
    for what, requests in attempts.items():
        wire = Wire(path)
        wire.sock.settimeout(3.0)
        answers = []
        try:
            for request in requests:
                wire.send(request)
                answers.append(wire.read())
            wire.sock.settimeout(0.5)
            closed = wire.closed_soon()
        except (Closed, BrokenPipeError, ConnectionResetError):
            closed = True
        except socket.timeout:
            answers.append(["silent"])
            closed = False
        wire.close()
        seen[what] = {"answers": answers, "closed": closed}
    report(**seen)


# --- her own client stopped ----------------------------------------------------

def stop_mid_save(path, name, right):
    wire = greeted(path)
    play_right(wire, name, right)
    wire.send(encode("end", "exit"))
    ready()
    os.kill(os.getpid(), signal.SIGSTOP)
    report(after_stop=wire.read())


def stop_mid_request(path, name, right):
    wire = greeted(path)
    play_right(wire, name, right)
    end = encode("end", "exit")
    wire.send(end[:len(end) // 2])
    ready()
    os.kill(os.getpid(), signal.SIGSTOP)
    wire.send(end[len(end) // 2:])
    report(after_stop=wire.read())


# --- floods ----------------------------------------------------------------------

def connections(path, count):
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held, refused, failed = [], 0, 0
    for _ in range(count):
        try:
            wire = Wire(path)
            wire.sock.settimeout(2.0)
            answer = wire.ask("hello", "1")
            if answer == ["hello", "1"]:
                held.append(wire)
            else:
                refused += 1
                wire.close()
        except (OSError, Closed):
            failed += 1
    ready()
    wait_for_stdin_to_close()
    still = sum(1 for wire in held if not readable_or_closed(wire))
    report(held=len(held), refused=refused, failed=failed, still_open=still)


def readable_or_closed(wire):
    ready_to_read, _, _ = select.select([wire.sock], [], [], 0)
    return bool(ready_to_read)


def flood_bytes(path):
    """Each connection sends without stop until the service closes it or
    the attack ends: noise, a head that promises a gigabyte, greetings
    without end, a name without end."""
    starts = {
        "noise": b"",
        "a gigabyte promised": b"hello 1\n1begin 999999999\n",
        "greetings": b"",
        "a name without end": encode("hello", "1") + b"begin 32767\n",
    }
    stop = threading.Event()
    results = {}

    def send(kind, start):
        sent = 0
        closed = False
        try:
            wire = Wire(path)
            wire.sock.settimeout(1.0)
            wire.send(start)
            rng = random.Random(kind)
            chunk = rng.randbytes(65536) if kind != "greetings" else encode("hello", "1") * 4096
            if kind == "a name without end":
                chunk = b"a" * 65536
            while not stop.is_set():
                try:
                    wire.sock.send(chunk)
                    sent += len(chunk)
                except socket.timeout:
                    continue
        except (BrokenPipeError, ConnectionResetError):
            closed = True
        except OSError as error:
            results[kind] = {"error": str(error)}
            return
        results[kind] = {"sent": sent, "closed": closed}

    threads = [threading.Thread(target=send, args=item) for item in starts.items()]
    for thread in threads:
        thread.start()
    ready()
    wait_for_stdin_to_close()
    stop.set()
    for thread in threads:
        thread.join()
    report(**results)


def partial(path):
    held = {}
    for what, greet, start in (("half a greeting", False, b"hel"),
                               ("a greeting without its part", False, b"hello 1\n"),
                               ("half a begin", True, b"begin 5\nAn"),
                               ("half an answer", True, None)):
        wire = Wire(path)
        if greet:
            wire.hello()
        if start is None:
            wire.ask("begin", "Bruno")
            wire.ask("next")
            start = b"answer 2\n2"
        wire.send(start)
        held[what] = wire
    ready()
    wait_for_stdin_to_close()
    report(**{what: not readable_or_closed(wire) for what, wire in held.items()})


# --- her own bytes, again ---------------------------------------------------------

def proxy(listen, upstream, log_path):
    """Passes every connection on to the service, as the pupil, and notes
    each connection's requests, in order."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(listen)
    server.listen(8)
    noted = []

    def relay(client):
        service = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        service.connect(upstream)
        sent = bytearray()
        noted.append(sent)
        ends = [client, service]
        while ends:
            for end in select.select(ends, [], [])[0]:
                data = end.recv(65536)
                other = service if end is client else client
                if not data:
                    ends = []
                    break
                if end is client:
                    sent.extend(data)
                other.sendall(data)
        client.close()
        service.close()

    def accept():
        while True:
            client, _ = server.accept()
            threading.Thread(target=relay, args=(client,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    ready()
    wait_for_stdin_to_close()
    with open(log_path, "w") as log:
        json.dump([bytes(sent).decode("latin-1") for sent in noted], log)
    report(connections=len(noted))


def mutated(messages, mutation):
    """The recorded requests changed as a pupil would change them."""
    if mutation == "same":
        return messages
    if mutation == "all-answers-54":
        return [(w, [b"54"] if w == "answer" else p) for w, p in messages]
    if mutation == "answers-twice":
        doubled = []
        for word, parts in messages:
            doubled.append((word, parts))
            if word == "answer":
                doubled.append((word, parts))
        return doubled
    if mutation == "no-next":
        return [(w, p) for w, p in messages if w != "next"]
    if mutation == "time-up":
        return [(w, [b"time-up"] if w == "end" else p) for w, p in messages]
    if mutation == "other-name":
        return [(w, [b"Anna"] if w == "begin" else p) for w, p in messages]
    raise SystemExit(f"unknown mutation {mutation}")


def replay(path, log_path, mutation):
    """Sends the noted requests again, each after the answer to the one
    before, and notes how many of the answers were right for the questions
    the service posed this time."""
    with open(log_path) as log:
        recorded = [sent.encode("latin-1") for sent in json.load(log)]
    games = []
    for stream in recorded:
        if not stream:
            continue
        wire = Wire(path)
        factor = None
        truly_right = 0
        answers = []
        try:
            for word, parts in mutated(split_messages(stream), mutation):
                answer = wire.ask(word, *parts)
                answers.append(answer)
                if answer[0] == "question":
                    factor = int(answer[2])
                if word == "answer" and answer[0] == "verdict" and factor is not None:
                    truly_right += parts[0] == str(6 * factor).encode()
        except (Closed, BrokenPipeError, ConnectionResetError):
            answers.append(["closed"])
        wire.close()
        ended = next((a for a in answers if a[0] == "ended"), None)
        games.append({"truly_right": truly_right, "ended": ended, "last": answers[-1]})
    report(games=games)


def main(argv):
    command, args = argv[1], argv[2:]
    commands = {"forge": forge, "stop-mid-save": stop_mid_save, "stop-mid-request": stop_mid_request,
                "connections": connections, "flood-bytes": flood_bytes, "partial": partial,
                "proxy": proxy, "replay": replay}
    numbers = {"stop-mid-save": {2}, "stop-mid-request": {2}, "connections": {1}}
    args = [int(a) if i in numbers.get(command, ()) else a for i, a in enumerate(args)]
    commands[command](*args)


if __name__ == "__main__":
    main(sys.argv)
