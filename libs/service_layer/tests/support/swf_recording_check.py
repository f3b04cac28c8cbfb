#!/usr/bin/env python3
"""An independent reader of session recordings, written from the published SWF, AMF3 and AVM2
(ABC) format descriptions; it shares no code with the writer it checks.

  swf_recording_check.py movie FILE   the header, the tag chain, the metadata text, the
                                      SymbolClass links and every record of both areas
  swf_recording_check.py abc FILE     the bootstrap block's ABC tables

Prints one JSON object. Records carry their date, their XML text and the length and CRC-32 of
their byte array (binary appendices can be large).
"""

import json
import re
import struct
import subprocess
import sys
import zlib

TAG_NAMES = {0: "End", 1: "ShowFrame", 9: "SetBackgroundColor", 69: "FileAttributes", 76: "SymbolClass",
             77: "Metadata", 82: "DoABC", 87: "DefineBinaryData"}


class Reader:
    def __init__(self, data, pos=0, end=None):
        self.data, self.pos = data, pos
        self.end = len(data) if end is None else end

    def take(self, n):
        if n < 0 or self.pos + n > self.end:
            raise ValueError("read past the end at %d (+%d of %d)" % (self.pos, n, self.end))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def left(self):
        return self.end - self.pos

    # A name ended by a zero byte.
    def cstring(self):
        name = bytearray()
        while True:
            c = self.u8()
            if c == 0:
                return name.decode()
            name.append(c)

    # AMF3: the 29-bit variable-length integer, most significant group first.
    def u29(self):
        value = 0
        for i in range(4):
            b = self.u8()
            if i == 3:
                return (value << 8) | b
            value = (value << 7) | (b & 0x7F)
            if not b & 0x80:
                return value
        return value

    # ABC: unsigned 30/32-bit values, low 7-bit group first.
    def u30(self):
        value, shift = 0, 0
        for _ in range(5):
            b = self.u8()
            value |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                break
        return value


def walk_tags(data):
    signature = data[:3].decode("latin-1")
    version = data[3]
    length_field = struct.unpack_from("<I", data, 4)[0]
    nbits = data[8] >> 3
    rect_bytes = (5 + 4 * nbits + 7) // 8
    pos = 8 + rect_bytes
    rate, count = struct.unpack_from("<HH", data, pos)
    pos += 4
    tags = []
    while True:
        word = struct.unpack_from("<H", data, pos)[0]
        code, length, header = word >> 6, word & 0x3F, 2
        if length == 0x3F:
            length, header = struct.unpack_from("<I", data, pos + 2)[0], 6
        if pos + header + length > len(data):
            raise ValueError("tag %d at %d runs past the file" % (code, pos))
        tags.append({"code": code, "offset": pos, "header": header, "length": length})
        pos += header + length
        if code == 0:
            break
    return {"signature": signature, "version": version, "length_field": length_field, "file_size": len(data),
            "rect_bits": nbits, "rate": rate >> 8, "frames": count, "tail": len(data) - pos}, tags


def read_records(inflated):
    records, r = [], Reader(inflated)
    while r.left():
        if r.u8() != 0x08:
            raise ValueError("record without date")
        if r.u29() & 1 != 1:
            raise ValueError("date by reference")
        ms = struct.unpack(">d", r.take(8))[0]
        record = {"ms": ms}
        if r.left() and r.data[r.pos] == 0x0B:
            r.u8()
            header = r.u29()
            record["xml"] = r.take(header >> 1).decode("utf-8", "replace")
        if r.left() and r.data[r.pos] == 0x0C:
            r.u8()
            header = r.u29()
            blob = r.take(header >> 1)
            record["bin_len"], record["bin_crc"] = len(blob), zlib.crc32(blob)
        records.append(record)
    return records


def read_area(data, offset, size, end_marker):
    r = Reader(data, offset, offset + size)
    chunks, records = [], []
    while r.left():
        start = r.pos
        marker = r.u8()
        if marker == 0x01 and end_marker:
            if r.left():
                raise ValueError("bytes behind the end marker inside the area")
            return chunks, records, True
        if marker != 0x0C:
            raise ValueError("chunk marker %#x at %d" % (marker, r.pos - 1))
        header = r.u29()
        raw = r.take(header >> 1)
        inflater = zlib.decompressobj()
        inflated = inflater.decompress(raw) + inflater.flush()
        if not inflater.eof or inflater.unused_data:
            raise ValueError("chunk is not one complete zlib stream")
        chunks.append({"length": r.pos - start, "bytes": data[start:r.pos].hex() if r.pos - start <= 16 else ""})
        records.extend(read_records(inflated))
    return chunks, records, False


def metadata_values(text):
    values = {}
    for element in ("RecorderVersion", "Date", "PlayerLocation", "MetaData", "StreamData"):
        m = re.search("<%s( [^>]*)?>(.*?)</%s>" % (element, element), text, re.S)
        if not m:
            continue
        values[element] = dict(re.findall(r'(\w+)="([^"]*)" ', (m.group(1) or "") + m.group(2)))
    return values


def movie(path):
    data = open(path, "rb").read()
    header, tags = walk_tags(data)
    out = {"header": header, "tags": [TAG_NAMES.get(t["code"], str(t["code"])) for t in tags]}
    binaries, symbols = {}, []
    for t in tags:
        body = data[t["offset"] + t["header"]:t["offset"] + t["header"] + t["length"]]
        if t["code"] == 77:
            text = body[:-1].decode("utf-8")
            out["metadata_offset"] = t["offset"] + t["header"]
            out["metadata_text"] = text
            out["metadata_zero"] = body[-1] == 0
            out["metadata"] = metadata_values(text)
        elif t["code"] == 87:
            ident = struct.unpack_from("<H", body)[0]
            binaries[ident] = {"offset": t["offset"] + t["header"] + 6, "length": t["length"] - 6,
                               "long_header": t["header"] == 6}
        elif t["code"] == 76:
            r = Reader(body)
            for _ in range(struct.unpack("<H", r.take(2))[0]):
                ident = struct.unpack("<H", r.take(2))[0]
                symbols.append([ident, r.cstring()])
        elif t["code"] == 82:
            out["doabc_length"] = t["header"] + t["length"]
            out["doabc_offset"] = t["offset"]
    out["symbols"] = symbols
    out["binaries"] = {str(k): v for k, v in binaries.items()}
    names = {name: ident for ident, name in symbols}
    meta = binaries.get(names.get("dodov_uzoder_uvedovur_RawBytes3"))
    stream = binaries.get(names.get("dodov_uzoder_uvedovur_RawBytes1"))
    md = out.get("metadata", {})
    if meta:
        size = int(md.get("MetaData", {}).get("size", meta["length"]))
        out["meta_chunks"], out["meta_records"], out["meta_end_marker"] = read_area(data, meta["offset"], size, True)
    if stream:
        out["data_chunks"], out["data_records"], _ = read_area(data, stream["offset"], stream["length"], False)
    # swfparser lists the tags it walked, one a line, by name (an unknown one as its payload's
    # holder, UnknownObject(name=...)); it stops before End.
    listing = subprocess.run(["swfparser", "-t", path], capture_output=True, text=True).stdout.splitlines()
    out["swfparser"] = [m.group(2) or m.group(1) for m in
                        (re.match(r"(\w+)\((?:name=(\w+))?", line) for line in listing[2:]) if m]
    out["file"] = subprocess.run(["file", "-b", path], capture_output=True, text=True).stdout.strip()
    return out


# AVM2 instructions by opcode: the operands that follow them ("u30", "s24" branch offset,
# "u8" byte), as the AVM2 overview lists them.
AVM2_OPERANDS = {
    0x09: "", 0x10: "s", 0x11: "s", 0x12: "s", 0x13: "s", 0x14: "s", 0x15: "s", 0x16: "s", 0x17: "s",
    0x18: "s", 0x19: "s", 0x1A: "s", 0x1D: "", 0x20: "", 0x21: "", 0x24: "b", 0x25: "u", 0x26: "", 0x27: "",
    0x28: "", 0x29: "", 0x2A: "", 0x2B: "", 0x2C: "u", 0x2D: "u", 0x2F: "u", 0x30: "", 0x46: "uu", 0x47: "",
    0x48: "", 0x49: "u", 0x4A: "uu", 0x4F: "uu", 0x56: "u", 0x58: "u", 0x5D: "u", 0x5E: "u", 0x60: "u",
    0x61: "u", 0x62: "u", 0x63: "u", 0x65: "u", 0x66: "u", 0x68: "u", 0x73: "", 0x75: "", 0x85: "",
    0xA0: "", 0xA1: "", 0xA2: "", 0xA3: "", 0xAB: "", 0xAD: "", 0xC0: "", 0xD0: "", 0xD1: "", 0xD2: "",
    0xD3: "", 0xD4: "", 0xD5: "", 0xD6: "", 0xD7: "",
}


def walk_code(code, multiname_count, string_count):
    """The instructions of a method body; every branch must land on one of them."""
    r, starts, targets = Reader(code), set(), []
    while r.left():
        starts.add(r.pos)
        op = r.u8()
        if op not in AVM2_OPERANDS:
            raise ValueError("opcode %#x not expected" % op)
        for position, kind in enumerate(AVM2_OPERANDS[op]):
            if kind == "s":
                offset = int.from_bytes(r.take(3), "little", signed=True)
                targets.append(r.pos + offset)
            elif kind == "b":
                r.u8()
            else:
                value = r.u30()
                if op in (0x46, 0x4A, 0x4F, 0x5D, 0x5E, 0x60, 0x61, 0x66, 0x68) and position == 0:
                    if not 0 < value < multiname_count:
                        raise ValueError("name index %d out of the pool" % value)
                if op == 0x2C and not 0 < value < string_count:
                    raise ValueError("string index %d out of the pool" % value)
    starts.add(len(code))
    return sum(1 for t in targets if t not in starts)


def abc_tables(path):
    data = open(path, "rb").read()
    _, tags = walk_tags(data)
    tag = next(t for t in tags if t["code"] == 82)
    r = Reader(data, tag["offset"] + tag["header"], tag["offset"] + tag["header"] + tag["length"])
    flags = struct.unpack("<I", r.take(4))[0]
    name = r.cstring()
    minor, major = struct.unpack("<HH", r.take(4))
    ints = [r.u30() for _ in range(max(r.u30() - 1, 0))]
    uints = [r.u30() for _ in range(max(r.u30() - 1, 0))]
    doubles = [r.take(8) for _ in range(max(r.u30() - 1, 0))]
    strings = [""]
    for _ in range(max(r.u30() - 1, 0)):
        strings.append(r.take(r.u30()).decode("utf-8"))
    namespaces = [(0, 0)]
    for _ in range(max(r.u30() - 1, 0)):
        namespaces.append((r.u8(), r.u30()))
    for _ in range(max(r.u30() - 1, 0)):
        [r.u30() for _ in range(r.u30())]
    multinames = [None]
    for _ in range(max(r.u30() - 1, 0)):
        kind = r.u8()
        if kind == 0x1B:
            multinames.append(("", "[late %d]" % r.u30()))
            continue
        if kind not in (0x07, 0x0D):
            raise ValueError("multiname kind %#x not expected here" % kind)
        ns, nm = r.u30(), r.u30()
        multinames.append((strings[namespaces[ns][1]], strings[nm]))

    def qname(index):
        ns, nm = multinames[index]
        return (ns + ":" if ns else "") + nm

    method_count = r.u30()
    for _ in range(method_count):
        params = r.u30()
        r.u30()
        [r.u30() for _ in range(params)]
        r.u30()
        mflags = r.u8()
        if mflags & 0x08:
            for _ in range(r.u30()):
                r.u30()
                r.u8()
        if mflags & 0x80:
            [r.u30() for _ in range(params)]
    for _ in range(r.u30()):
        r.u30()
        items = r.u30()
        [r.u30() for _ in range(2 * items)]

    def traits():
        result = []
        for _ in range(r.u30()):
            nm, kind = r.u30(), r.u8()
            k = kind & 0x0F
            if k in (0, 6):
                r.u30(), r.u30()
                if r.u30():
                    r.u8()
            elif k in (1, 2, 3, 4, 5):
                r.u30(), r.u30()
            else:
                raise ValueError("trait kind %d" % k)
            if kind & 0x40:
                [r.u30() for _ in range(r.u30())]
            result.append({"name": qname(nm), "kind": k})
        return result

    classes = []
    class_count = r.u30()
    for _ in range(class_count):
        cname, sname, cflags = r.u30(), r.u30(), r.u8()
        if cflags & 0x08:
            r.u30()
        interfaces = [qname(r.u30()) for _ in range(r.u30())]
        iinit = r.u30()
        classes.append({"name": qname(cname), "super": qname(sname) if sname else "", "flags": cflags,
                        "interfaces": interfaces, "iinit": iinit, "traits": traits()})
    for c in classes:
        c["cinit"] = r.u30()
        c["class_traits"] = traits()
    scripts = []
    for _ in range(r.u30()):
        scripts.append({"init": r.u30(), "traits": traits()})
    bodies, bad_branches = [], 0
    for _ in range(r.u30()):
        method = r.u30()
        r.u30(), r.u30(), r.u30(), r.u30()
        bad_branches += walk_code(r.take(r.u30()), len(multinames), len(strings))
        for _ in range(r.u30()):
            [r.u30() for _ in range(5)]
        traits()
        if method >= method_count:
            raise ValueError("body of an unknown method")
        bodies.append(method)
    return {"flags": flags, "name": name, "minor": minor, "major": major, "strings": strings,
            "methods": method_count, "classes": classes, "scripts": scripts, "bodies": bodies,
            "bad_branches": bad_branches,
            "left": r.left()}


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    try:
        result = movie(path) if command == "movie" else abc_tables(path)
    except (ValueError, struct.error, IndexError, StopIteration, zlib.error) as error:
        result = {"error": str(error)}
    json.dump(result, sys.stdout)
