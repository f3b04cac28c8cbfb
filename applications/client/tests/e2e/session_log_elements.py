#!/usr/bin/env python3
"""Reads XML files (a session's log, the log index "sessions10.xml") with Python's own XML
parser and prints what they hold as one JSON object, for a test to check:
  {path: {"root": the root element's tag,
          "elements": [{"tag": ..., "attributes": {...}, "text": ...} for every element
                       below the root, in document order]}}
Exits with 1 when a file cannot be read or is no well-formed XML."""
import json
import sys
import xml.etree.ElementTree as ElementTree


def described(path):
    root = ElementTree.parse(path).getroot()
    elements = [{"tag": element.tag, "attributes": dict(element.attrib), "text": (element.text or "").strip()}
                for element in root.iter() if element is not root]
    return {"root": root.tag, "elements": elements}


def main(paths):
    print(json.dumps({path: described(path) for path in paths}, ensure_ascii=False))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except (OSError, ElementTree.ParseError) as error:
        print(json.dumps({"error": str(error)}))
        sys.exit(1)
