#!/usr/bin/env python3
"""Writes SetupCommand.cpp: the DoABC tag of a recording's bootstrap classes.

The tag holds ABC 46.16 bytecode that this script assembles itself: the document class
dodov_uzoder_uvedovur (a MovieClip), the Flex asset base ByteArrayAsset with its interface
IFlexAsset and the four asset classes dodov_uzoder_uvedovur_RawBytes0..3 that the movie's
SymbolClass binds to its DefineBinaryData tags.

Run it from anywhere: python3 make_setup_command.py (it writes beside itself).
"""

import os
import struct

MAIN = "dodov_uzoder_uvedovur"
FLEX_VERSION = "4.5.1.21328"
HELP_PAGE = "https://www.example.com/help/faq"

# What the document class holds: (name, type) of its variables, its constants, its methods.
MAIN_SLOTS = [
    ("RawBytes0", "Class"), ("RawBytes1", "Class"), ("RawBytes2", "Class"), ("RawBytes3", "Class"),
    ("playerLocations", "Array"), ("locationIndex", "int"), ("recordingUrl", "String"),
    ("playerStream", "flash.net:URLStream"), ("player", "flash.display:DisplayObject"),
    ("tickTimer", "flash.utils:Timer"), ("infoSprite", "flash.display:Sprite"),
    ("errorText", "flash.text:TextField"), ("logText", "flash.text:TextField"), ("helpUrl", "String"),
]
MAIN_CONSTS = [("LANG_ID_DE", "de"), ("LANG_ID_EN", "en")]
MAIN_METHODS = [
    "checkPlayerEnvironment", "loadFromOtherLocation", "createErrorInfoTextBox", "onErrorTextFieldClicked",
    "dataStreamComplete", "dataStreamIOError", "onResize", "onTick", "onPlayerLoadProgressEvent",
    "onPlayerLoadedCompleteEvent", "onIOPlayerLoadErrorEvent",
]
MOVIECLIP_CHAIN = ["Object", "flash.events:EventDispatcher", "flash.display:DisplayObject",
                   "flash.display:InteractiveObject", "flash.display:DisplayObjectContainer",
                   "flash.display:Sprite", "flash.display:MovieClip"]
BYTEARRAY_CHAIN = ["Object", "flash.utils:ByteArray"]

# Opcodes used below.
OP_GETLOCAL0, OP_PUSHSCOPE, OP_POPSCOPE, OP_RETURNVOID = 0xD0, 0x30, 0x1D, 0x47
OP_CONSTRUCTSUPER, OP_GETSCOPEOBJECT, OP_GETLEX, OP_NEWCLASS = 0x49, 0x65, 0x60, 0x58
OP_INITPROPERTY, OP_PUSHNULL = 0x68, 0x20

# Namespace kinds, multiname kind, trait kinds, instance flags.
NS_PACKAGE, NS_PROTECTED, NS_PRIVATE = 0x16, 0x18, 0x05
MN_QNAME = 0x07
TRAIT_SLOT, TRAIT_METHOD, TRAIT_CLASS, TRAIT_CONST = 0, 1, 4, 6
INSTANCE_SEALED, INSTANCE_INTERFACE, INSTANCE_PROTECTED = 0x01, 0x04, 0x08
CONSTANT_UTF8 = 0x01


def u30(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


class Pool:
    """The constant pools; index 0 of each pool is the implicit empty entry."""

    def __init__(self):
        self.strings, self.namespaces, self.multinames = [], [], []

    def string(self, text):
        if text not in self.strings:
            self.strings.append(text)
        return self.strings.index(text) + 1

    def namespace(self, kind, name):
        entry = (kind, self.string(name))
        if entry not in self.namespaces:
            self.namespaces.append(entry)
        return self.namespaces.index(entry) + 1

    def qname(self, dotted, ns_kind=NS_PACKAGE, ns_name=None):
        package, _, name = dotted.rpartition(":")
        entry = (self.namespace(ns_kind, package if ns_name is None else ns_name), self.string(name))
        if entry not in self.multinames:
            self.multinames.append(entry)
        return self.multinames.index(entry) + 1

    def serialize(self):
        out = bytearray(u30(0) + u30(0) + u30(0))  # no int, uint or double constants
        out += u30(len(self.strings) + 1)
        for text in self.strings:
            data = text.encode("utf-8")
            out += u30(len(data)) + data
        out += u30(len(self.namespaces) + 1)
        for kind, name in self.namespaces:
            out += bytes([kind]) + u30(name)
        out += u30(0)  # no namespace sets
        out += u30(len(self.multinames) + 1)
        for ns, name in self.multinames:
            out += bytes([MN_QNAME]) + u30(ns) + u30(name)
        return bytes(out)


class Abc:
    def __init__(self):
        self.pool = Pool()
        self.methods = []  # (name index, body or None)
        self.instances, self.classes = [], []

    def method(self, name, code=None, max_stack=1, scope=(0, 1)):
        self.methods.append((self.pool.string(name), code, max_stack, scope))
        return len(self.methods) - 1

    def simple_body(self, name, depth, construct=False):
        code = bytes([OP_GETLOCAL0, OP_PUSHSCOPE])
        if construct:
            code += bytes([OP_GETLOCAL0, OP_CONSTRUCTSUPER]) + u30(0)
        return self.method(name, code + bytes([OP_RETURNVOID]), 1, (depth, depth + 1))

    def add_class(self, name, super_name, depth, flags=INSTANCE_SEALED, interfaces=(), instance_traits=b"",
                  instance_trait_count=0, class_traits=b"", class_trait_count=0, interface=False):
        qname = self.pool.qname(name)
        package, _, short = name.rpartition(":")
        protected = self.pool.namespace(NS_PROTECTED, (package + ":" if package else "") + short)
        iinit = self.method(short) if interface else self.simple_body(short, depth + 1, construct=True)
        cinit = self.simple_body(short + "$cinit", depth)
        instance = u30(qname) + u30(self.pool.qname(super_name) if super_name else 0)
        instance += bytes([flags | INSTANCE_PROTECTED]) + u30(protected)
        instance += u30(len(interfaces)) + b"".join(u30(self.pool.qname(i)) for i in interfaces)
        instance += u30(iinit) + u30(instance_trait_count) + instance_traits
        self.instances.append(instance)
        self.classes.append(u30(cinit) + u30(class_trait_count) + class_traits)
        return len(self.classes) - 1

    def serialize(self, script_traits, script_code, script_depth):
        init = self.method("", script_code, 2, (1, script_depth))
        out = bytearray(struct.pack("<HH", 16, 46)) + self.pool.serialize()
        out += u30(len(self.methods))
        for name, _code, _stack, _scope in self.methods:
            out += u30(0) + u30(0) + u30(name) + bytes([0])  # no parameters, any return type
        out += u30(0)  # no metadata
        out += u30(len(self.classes)) + b"".join(self.instances) + b"".join(self.classes)
        out += u30(1) + u30(init) + u30(len(script_traits)) + b"".join(script_traits)
        bodies = [(i, m) for i, m in enumerate(self.methods) if m[1] is not None]
        out += u30(len(bodies))
        for index, (_name, code, max_stack, (depth, max_depth)) in bodies:
            out += u30(index) + u30(max_stack) + u30(1) + u30(depth) + u30(max_depth)
            out += u30(len(code)) + code + u30(0) + u30(0)
        return bytes(out)


def trait(pool, kind, name_index, payload):
    return u30(name_index) + bytes([kind]) + payload


def build():
    abc = Abc()
    pool = abc.pool
    script_depth = 1 + len(MOVIECLIP_CHAIN)
    script_traits, code = [], bytearray([OP_GETLOCAL0, OP_PUSHSCOPE])

    def define(name, chain, index):
        nonlocal code
        code += bytes([OP_GETSCOPEOBJECT]) + u30(0)
        for scope in chain:
            code += bytes([OP_GETLEX]) + u30(pool.qname(scope)) + bytes([OP_PUSHSCOPE])
        if chain:
            code += bytes([OP_GETLEX]) + u30(pool.qname(chain[-1]))
        else:
            code += bytes([OP_PUSHNULL])
        code += bytes([OP_NEWCLASS]) + u30(index) + bytes([OP_POPSCOPE]) * len(chain)
        code += bytes([OP_INITPROPERTY]) + u30(pool.qname(name))
        script_traits.append(trait(pool, TRAIT_CLASS, pool.qname(name), u30(len(script_traits) + 1) + u30(index)))

    interface = abc.add_class("mx.core:IFlexAsset", None, 1, INSTANCE_INTERFACE, interface=True)
    define("mx.core:IFlexAsset", [], interface)

    version = trait(pool, TRAIT_CONST, pool.qname("VERSION"),
                    u30(1) + u30(pool.qname("String")) + u30(pool.string(FLEX_VERSION)) + bytes([CONSTANT_UTF8]))
    asset = abc.add_class("mx.core:ByteArrayAsset", "flash.utils:ByteArray", 1 + len(BYTEARRAY_CHAIN), 0,
                          ["mx.core:IFlexAsset"], class_traits=version, class_trait_count=1)
    define("mx.core:ByteArrayAsset", BYTEARRAY_CHAIN, asset)

    asset_chain = BYTEARRAY_CHAIN + ["mx.core:ByteArrayAsset"]
    for n in range(4):
        name = "%s_RawBytes%d" % (MAIN, n)
        index = abc.add_class(name, "mx.core:ByteArrayAsset", 1 + len(asset_chain))
        define(name, asset_chain, index)

    private = lambda name: pool.qname(name, NS_PRIVATE, MAIN)
    depth = 1 + len(MOVIECLIP_CHAIN)
    slots = b"".join(trait(pool, TRAIT_SLOT, private(name), u30(i + 1) + u30(pool.qname(kind)) + u30(0))
                     for i, (name, kind) in enumerate(MAIN_SLOTS))
    methods = b"".join(trait(pool, TRAIT_METHOD, private(name), u30(0) + u30(abc.simple_body(name, depth + 1)))
                       for name in MAIN_METHODS)
    consts = b"".join(trait(pool, TRAIT_CONST, pool.qname(name), u30(i + 1) + u30(pool.qname("String")) +
                            u30(pool.string(value)) + bytes([CONSTANT_UTF8]))
                      for i, (name, value) in enumerate(MAIN_CONSTS))
    pool.string(HELP_PAGE)
    main = abc.add_class(MAIN, "flash.display:MovieClip", depth, 0, instance_traits=slots + methods,
                         instance_trait_count=len(MAIN_SLOTS) + len(MAIN_METHODS), class_traits=consts,
                         class_trait_count=len(MAIN_CONSTS))
    define(MAIN, MOVIECLIP_CHAIN, main)
    code += bytes([OP_RETURNVOID])
    return abc.serialize(script_traits, bytes(code), script_depth + 1)


def do_abc_tag(abc):
    content = struct.pack("<I", 1) + b"frame1\0" + abc
    return struct.pack("<HI", 82 * 64 + 63, len(content)) + content


def main():
    tag = do_abc_tag(build())
    lines = ["    " + ", ".join("0x%02X" % b for b in tag[i:i + 16]) + "," for i in range(0, len(tag), 16)]
    source = """// Written by make_setup_command.py; run it again instead of editing this file.
#include "recording/flash/SetupCommand.h"

namespace flash {

const unsigned char mEncodeSetupCommand[] = {
%s
};
const uint32_t mEncodeSetupCommandLength = sizeof mEncodeSetupCommand;

} // namespace flash
""" % "\n".join(lines)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "SetupCommand.cpp"), "w") as out:
        out.write(source)


if __name__ == "__main__":
    main()
