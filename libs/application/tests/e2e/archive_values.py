#!/usr/bin/env python3
"""Reads and writes the entries of a support-case archive on the test connection server,
written from the stored form alone and sharing no code with the client.

An entry's value is the compact JSON text of an array holding one string: the Base64 text
(a line feed after every 72 characters and one more at the end) of one zlib stream
(level 1, window bits 14, memory level 7) of the archived case's compact JSON record.

Usage: archive_values.py RECORD_KEY [NEW_IDENTITY CHANGES_JSON]

Decodes every entry of the record (keys not beginning with "$"); given a new identity, it then
writes one new entry:
the first decoded record with the identity replaced and the fields of CHANGES_JSON (an object
of record position to value) set, under the identity's key ("~" written "{TILDE}"), through
the control socket as another client would. Prints one JSON object:
  {"entries": {key: {"record": the decoded record,
                     "header": the first two zlib bytes in hex,
                     "same_when_encoded_here": whether this encoder writes the same value}},
   "written": the new entry's key, null when none was asked for}
and exits with 1 when an entry does not decode."""
import base64
import json
import os
import socket
import sys
import zlib


def control(request):
    with open(os.environ["MELKO_TEST_SERVER"]) as info:
        path = json.load(info)["control"]
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.connect(path)
        connection.sendall((json.dumps(request) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = connection.recv(65536)
            if not chunk:
                break
            answer += chunk
    return json.loads(answer)


def decode(value):
    outer = json.loads(value)
    if not isinstance(outer, list) or len(outer) != 1 or not isinstance(outer[0], str):
        raise ValueError("not an array of one string")
    packed = base64.b64decode(outer[0].replace("\n", ""), validate=True)
    inflater = zlib.decompressobj(wbits=14)
    text = inflater.decompress(packed)
    if not inflater.eof or inflater.unused_data:
        raise ValueError("not one complete zlib stream")
    return packed, text.decode("utf-8")


def encode(text):
    deflater = zlib.compressobj(level=1, method=zlib.DEFLATED, wbits=14, memLevel=7)
    packed = deflater.compress(text.encode("utf-8")) + deflater.flush(zlib.Z_FINISH)
    letters = base64.b64encode(packed).decode("ascii")
    # A line feed after every full line of 72 characters, and one more at the end.
    full = len(letters) // 72 * 72
    lines = "".join(letters[at:at + 72] + "\n" for at in range(0, full, 72)) + letters[full:] + "\n"
    return json.dumps([lines], separators=(",", ":"))


def main(record_key, identity, changes):
    record = control({"op": "kvs_record", "key": record_key})["record"] or {}
    entries = {}
    for key in sorted(name for name in record if not name.startswith("$")):
        packed, text = decode(record[key])
        message = json.loads(text)
        if not isinstance(message, list) or len(message) != 1 or not isinstance(message[0], list):
            raise ValueError("no message holding one record")
        entries[key] = {"record": message[0], "header": packed[:2].hex(),
                        "same_when_encoded_here": encode(text) == record[key]}
    written = identity.replace("~", "{TILDE}") if identity else None
    if entries and written:
        fields = list(next(iter(entries.values()))["record"])
        fields[1] = identity
        for position, value in changes.items():
            fields[int(position)] = value
        text = json.dumps([fields], separators=(",", ":"), ensure_ascii=False)
        control({"op": "kvs_combine", "key": record_key, "fields": {written: encode(text)}})
    print(json.dumps({"entries": entries, "written": written}))


if __name__ == "__main__":
    try:
        if len(sys.argv) == 2:
            main(sys.argv[1], None, {})
        else:
            main(sys.argv[1], sys.argv[2], json.loads(sys.argv[3]))
    except (ValueError, zlib.error, KeyError) as error:
        print(json.dumps({"error": str(error)}))
        sys.exit(1)
