#!/usr/bin/env python3
"""Checks the key-value store of a running test connection server over plain JSON-RPC on
127.0.0.1:8123: merging, lock codes, counters, subscriptions with their pushes, unsubscribe and
remove, time-to-live on the server clock (which the server's time follows), the logoff actions of a closing connection and the
faults. Run it as the command of `testing/connection-server run -- python3 kvs_selftest.py`."""
import datetime
import json
import socket
import sys
import time

from selftest import INFO, WAIT, check, control

HOST, PORT = INFO["components"]["jsonrpc"]["address"].rsplit(":", 1)


class Client:
    """One JSON-RPC connection; answers are read line by line (the server ends each with a line
    feed)."""

    def __init__(self, name):
        self.name = name
        self.sock = socket.create_connection((HOST, int(PORT)), timeout=WAIT)
        self.reader = self.sock.makefile("rb")
        self.number = 0

    def send(self, method, params, component="kvs"):
        self.number += 1
        call = {"method": "server/%s::%s" % (component, method), "params": params, "id": [self.name, self.number]}
        self.sock.sendall(json.dumps(call, separators=(",", ":")).encode() + b"\n")
        return self.number

    def answer(self):
        line = self.reader.readline()
        check(line, "%s: connection closed" % self.name)
        return json.loads(line)

    def call(self, method, params, component="kvs"):
        number = self.send(method, params, component)
        answer = self.answer()
        check(answer["id"] == [self.name, number], "%s: answer to another call: %r" % (self.name, answer))
        return answer

    def quiet(self, seconds=0.3):
        """True when nothing arrives for a moment."""
        self.sock.settimeout(seconds)
        try:
            return self.sock.recv(1, socket.MSG_PEEK) == b""
        except socket.timeout:
            return True
        finally:
            self.sock.settimeout(WAIT)

    def close(self):
        self.reader.close()
        self.sock.close()


def result(answer):
    check("result" in answer, "not a result: %r" % answer)
    return answer["result"]


def error(answer):
    check("error" in answer, "not an error: %r" % answer)
    return answer["error"][0]


def fault(name, on):
    control({"op": "fault", "name": name, "on": on})


def merging_counters_and_lock_codes():
    a, b = Client("a"), Client("b")
    check(result(a.call("get", ["K"])) == [[]], "a missing record is [[]]")
    check(result(a.call("combine", ["K", [["b", "2"], ["a", "1"]]])) == [], "combine answers []")
    check(result(b.call("get", ["K"])) == [[["a", "1"], ["b", "2"]]], "records are shared, pairs in name order")
    check(result(a.call("increment", ["K", "n", 5])) == [5], "a missing field counts 0")
    check(result(a.call("increment", ["K", "n", -7])) == [-2], "increments are signed")
    check(error(a.call("increment", ["K", "a", "x"])) == 100002, "a delta that is no integer")
    a.call("combine", ["K", [["t", "seven"]]])
    check(error(a.call("increment", ["K", "t", 1])) == 100002, "a field that is no integer")
    check(error(a.call("combine", ["K", [["a", 1]]])) == 100002, "a pair that is not two strings")

    check(result(a.call("combine_and_rm_w_lockCode", ["L", "code-a", [["x", "1"]], []])) == [], "first code claims")
    check(error(b.call("combine_and_rm_w_lockCode", ["L", "code-b", [["x", "2"]], []])) == 100418, "another code")
    check(error(b.call("subscribe_w_lockCode", ["L", "code-b"])) == 100418, "another code subscribing")
    check(result(b.call("combine_and_rm_w_lockCode", ["L", "", [["y", "3"]], ["x"]])) == [], "empty code checks nothing")
    check(result(a.call("get", ["L"])) == [[["y", "3"]]], "named fields removed")
    a.call("remove", [["K", "L"]])
    check(result(b.call("combine_and_rm_w_lockCode", ["L", "code-b", [], []])) == [], "a removed record frees its key")
    a.close()
    b.close()


def subscriptions():
    a, b = Client("a"), Client("b")
    a.call("combine", ["S", [["v", "1"]]])
    first = b.send("subscribe", ["S"])
    check(b.answer() == {"result": [[["v", "1"]]], "id": ["b", first]}, "the record at once")
    a.call("combine", ["S", [["w", "2"]]])
    check(b.answer() == {"result": [[["v", "1"], ["w", "2"]]], "id": ["b", first]}, "the whole record after a change")
    check(result(b.call("unsubscribe", ["S"])) == [], "unsubscribe answers")
    a.call("combine", ["S", [["v", "3"]]])
    check(b.quiet(), "no push after unsubscribe")
    second = b.send("subscribe", ["S"])
    b.answer()
    a.call("remove", [["S"]])
    check(b.answer() == {"error": [100417, "dl_KeyRemoved"], "id": ["b", second]}, "remove ends subscriptions")
    check(b.quiet(), "the first subscription stays unanswered")
    a.close()
    b.close()


def seconds_ahead_of_wall_clock(client):
    text, ms = result(client.call("getServerTime", [], "utils"))
    server = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    return server.timestamp() + ms / 1000.0 - time.time()


def time_to_live():
    a = Client("a")
    ahead = seconds_ahead_of_wall_clock(a)
    a.call("combine_and_expire", ["T1", [["v", "1"]], 100])
    a.call("combine", ["T2", [["v", "2"]]])
    a.call("expire", [["T2", "T3"], 50])
    watching = a.send("subscribe", ["T1"])
    a.answer()
    control({"op": "kvs_advance", "seconds": 49})
    check(result(a.call("get", ["T2"])) == [[["v", "2"]]], "not yet")
    control({"op": "kvs_advance", "seconds": 1})
    check(result(a.call("get", ["T2"])) == [[]], "expired after 50 s")
    a.call("expire", [["T1"], 100])
    control({"op": "kvs_advance", "seconds": 99})
    check(control({"op": "kvs_record", "key": "T1"})["record"] == {"v": "1"}, "renewed")
    control({"op": "kvs_advance", "seconds": 1})
    check(a.answer() == {"error": [100417, "dl_KeyRemoved"], "id": ["a", watching]}, "expiry acts as remove")
    moved = seconds_ahead_of_wall_clock(a) - ahead
    check(148 < moved < 152, "the server's time moved on with the store's clock: %r" % moved)
    a.close()


def logoff_actions():
    a, b = Client("a"), Client("b")
    a.call("combine", ["H", [["$home", "HOME_ONLINE"], ["e", "1"], ["p", "2"]]])
    a.call("combine_and_rm_after_logoff", ["H", "", [["$home", "X"]], ["p"]])
    a.call("combine_and_rm_after_logoff", ["H", "", [["$home", "HOME_OFFLINE"]], ["e"]])
    check(control({"op": "kvs_record", "key": "H"})["record"] == {"$home": "HOME_ONLINE", "e": "1", "p": "2"},
          "nothing is written at call time")
    watching = b.send("subscribe", ["H"])
    b.answer()
    a.close()
    pushed = b.answer()
    check(pushed == {"result": [[["$home", "HOME_OFFLINE"], ["p", "2"]]], "id": ["b", watching]},
          "at logoff the last action runs: %r" % pushed)
    b.close()
    c = Client("c")
    c.call("combine", ["G", [["e", "1"]]])
    c.call("combine_and_rm_after_logoff", ["G", "", [], ["e"]])
    c.call("remove", [["G"]])
    c.call("combine_and_rm_after_logoff", ["M", "", [["done", "1"]], []])  # runs after G's
    c.close()
    deadline = time.monotonic() + WAIT
    while control({"op": "kvs_record", "key": "M"})["record"] is None and time.monotonic() < deadline:
        time.sleep(0.01)
    check(control({"op": "kvs_record", "key": "M"})["record"] == {"done": "1"}, "c's logoff ran")
    check(control({"op": "kvs_record", "key": "G"})["record"] is None,
          "removals at logoff bring no removed record back")


def field_map_faults():
    a = Client("a")
    a.call("combine", ["F", [["a", "1"], ["b", "2"]]])
    for name, expected in (("kvs-duplicate-names", [[["a", "1"], ["a", "1-again"], ["b", "2"]]]),
                           ("kvs-bad-pairs", [[["a", "1"], ["b", "2"], ["bad", 7]]]),
                           ("kvs-non-array-result", "not an array")):
        fault(name, True)
        answer = result(a.call("get", ["F"]))
        fault(name, False)
        check(answer == expected, "%s: %r" % (name, answer))
    fault("kvs-missing-is-error", True)
    check(error(a.call("get", ["nothing"])) == 100417, "a missing record as an error")
    check(error(a.call("subscribe", ["nothing"])) == 100417, "its subscription as well")
    check(error(a.call("subscribe_w_lockCode", ["nothing", "code"])) == 100417, "a locked one as well")
    fault("kvs-missing-is-error", False)
    check(result(a.call("combine_and_rm_w_lockCode", ["nothing", "other", [["n", "1"]], []])) == [],
          "the refused locked subscription claimed nothing")
    a.call("combine", ["nothing", [["n", "1"]]])
    check(a.quiet(), "the refused subscriptions subscribed nothing")
    fault("kvs-subscribe-times-out", True)
    check(error(a.call("subscribe", ["F"])) == 100001, "a subscription that timed out")
    check(error(a.call("subscribe_w_lockCode", ["F", "code"])) == 100001, "a locked one as well")
    fault("kvs-subscribe-times-out", False)
    check(result(a.call("combine_and_rm_w_lockCode", ["F", "other", [["c", "3"]], []])) == [],
          "the locked one that timed out claimed nothing")
    a.call("combine", ["F", [["c", "3"]]])
    check(a.quiet(), "nothing was subscribed")
    fault("kvs-writes-fail", True)
    check(error(a.call("combine", ["F", [["d", "4"]]])) == 100001, "a write that failed")
    check(error(a.call("combine_and_rm_w_lockCode", ["F", "", [["d", "4"]], ["a"]])) == 100001, "a locked one as well")
    fault("kvs-writes-fail", False)
    check(control({"op": "kvs_record", "key": "F"})["record"] == {"a": "1", "b": "2", "c": "3"}, "nothing written")
    a.close()


def main():
    for check_one in (merging_counters_and_lock_codes, subscriptions, time_to_live, logoff_actions,
                      field_map_faults):
        check_one()
        print("ok", check_one.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
