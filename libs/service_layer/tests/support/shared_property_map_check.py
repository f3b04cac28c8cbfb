#!/usr/bin/env python3
"""Reads a shared-property file with the standard library's XML parser alone and prints what
it holds as JSON: the root's name and, per slot element in document order, its name, type,
text, the decoded binary block (hex), the checksum attribute and the Base64 line lengths."""
import base64
import json
import sys
import xml.etree.ElementTree as ET


def slot(element):
    text = element.find("text")
    binary = element.find("binary")
    entry = {"name": element.tag, "type": element.get("type"),
             "text": text.text or "" if text is not None else None}
    if binary is not None:
        encoded = binary.text or ""
        entry["binary"] = base64.b64decode("".join(encoded.split())).hex()
        entry["checksum"] = binary.get("checksum")
        entry["lines"] = [len(line) for line in encoded.split("\n")]
    return entry


root = ET.parse(sys.argv[1]).getroot()
print(json.dumps({"root": root.tag, "slots": [slot(element) for element in root]}))
