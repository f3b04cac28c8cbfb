#!/usr/bin/env python3
"""Writes SetupCommand.cpp: the DoABC tag of a recording's bootstrap classes.

The tag holds ABC 46.16 bytecode that this script assembles itself: the document class
dodov_uzoder_uvedovur (a MovieClip), the Flex asset base ByteArrayAsset with its interface
IFlexAsset and the four asset classes dodov_uzoder_uvedovur_RawBytes0..3 that the movie's
SymbolClass binds to its DefineBinaryData tags. The document class loads the player embedded
as RawBytes2, else "recording_player.swf" beside the recording, puts it at the bottom of its
display list, and once the player has two children hands the second one the recording's own
URL (loadMovie); when no player loads it shows an error text (German for the language "de")
that opens the maker's help page. Branches go forward only, so no label instructions are
needed.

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
    ("playerStream", "flash.net:URLStream"), ("player", "*"),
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
MN_QNAME, MN_MULTINAME_L = 0x07, 0x1B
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
        self.strings, self.namespaces, self.ns_sets, self.multinames = [], [], [], []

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

    def late_name(self):
        """A run-time name in the public namespace (an array index)."""
        public = (self.namespace(NS_PACKAGE, ""),)
        if public not in self.ns_sets:
            self.ns_sets.append(public)
        entry = ("late", self.ns_sets.index(public) + 1)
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
        out += u30(len(self.ns_sets) + 1)
        for members in self.ns_sets:
            out += u30(len(members)) + b"".join(u30(m) for m in members)
        out += u30(len(self.multinames) + 1)
        for ns, name in self.multinames:
            if ns == "late":
                out += bytes([MN_MULTINAME_L]) + u30(name)
            else:
                out += bytes([MN_QNAME]) + u30(ns) + u30(name)
        return bytes(out)


class Abc:
    def __init__(self):
        self.pool = Pool()
        self.methods = []  # (name index, body or None)
        self.instances, self.classes = [], []

    def method(self, name, code=None, max_stack=1, scope=(0, 1), params=0, locals_=1):
        self.methods.append((self.pool.string(name), code, max_stack, scope, params, locals_))
        return len(self.methods) - 1

    def simple_body(self, name, depth, construct=False):
        code = bytes([OP_GETLOCAL0, OP_PUSHSCOPE])
        if construct:
            code += bytes([OP_GETLOCAL0, OP_CONSTRUCTSUPER]) + u30(0)
        return self.method(name, code + bytes([OP_RETURNVOID]), 1, (depth, depth + 1))

    def add_class(self, name, super_name, depth, flags=INSTANCE_SEALED, interfaces=(), instance_traits=b"",
                  instance_trait_count=0, class_traits=b"", class_trait_count=0, interface=False, iinit=None):
        qname = self.pool.qname(name)
        package, _, short = name.rpartition(":")
        protected = self.pool.namespace(NS_PROTECTED, (package + ":" if package else "") + short)
        if iinit is None:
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
        for name, _code, _stack, _scope, params, _locals in self.methods:
            out += u30(params) + u30(0) + u30(0) * params + u30(name) + bytes([0])  # any types
        out += u30(0)  # no metadata
        out += u30(len(self.classes)) + b"".join(self.instances) + b"".join(self.classes)
        out += u30(1) + u30(init) + u30(len(script_traits)) + b"".join(script_traits)
        bodies = [(i, m) for i, m in enumerate(self.methods) if m[1] is not None]
        out += u30(len(bodies))
        for index, (_name, code, max_stack, (depth, max_depth), _params, locals_) in bodies:
            out += u30(index) + u30(max_stack) + u30(locals_) + u30(depth) + u30(max_depth)
            out += u30(len(code)) + code + u30(0) + u30(0)
        return bytes(out)


class Asm:
    """A method body: opcodes with their operands, forward branches to labels."""

    OPS = {"getlocal0": 0xD0, "getlocal1": 0xD1, "getlocal2": 0xD2, "getlocal3": 0xD3, "setlocal1": 0xD5,
           "setlocal2": 0xD6, "setlocal3": 0xD7, "pushscope": 0x30, "returnvoid": 0x47, "pushnull": 0x20,
           "pushtrue": 0x26, "pushfalse": 0x27, "add": 0xA0, "subtract": 0xA1, "multiply": 0xA2,
           "divide": 0xA3, "increment_i": 0xC0}
    WITH_NAME = {"getlex": 0x60, "findpropstrict": 0x5D, "getproperty": 0x66, "setproperty": 0x61}
    WITH_NAME_AND_COUNT = {"constructprop": 0x4A, "callproperty": 0x46, "callpropvoid": 0x4F}
    BRANCHES = {"jump": 0x10, "iffalse": 0x12, "ifeq": 0x13, "ifne": 0x14, "iflt": 0x15, "ifstrictne": 0x1A}

    def __init__(self, pool):
        self.pool, self.code, self.labels, self.fixups = pool, bytearray(), {}, []

    def name(self, text):
        """'~x' is the document class's private member x, any other text a public name."""
        return self.pool.qname(text[1:], NS_PRIVATE, MAIN) if text.startswith("~") else self.pool.qname(text)

    def __call__(self, *program):
        for line in program:
            op, *args = line.split(" ", 1)
            arg = args[0] if args else None
            if op in self.OPS:
                self.code.append(self.OPS[op])
            elif op in self.WITH_NAME:
                self.code += bytes([self.WITH_NAME[op]]) + u30(self.name(arg))
            elif op in self.WITH_NAME_AND_COUNT:
                target, count = arg.rsplit(" ", 1)
                self.code += bytes([self.WITH_NAME_AND_COUNT[op]]) + u30(self.name(target)) + u30(int(count))
            elif op in self.BRANCHES:
                self.code.append(self.BRANCHES[op])
                self.fixups.append((len(self.code), arg))
                self.code += b"\0\0\0"
            elif op == "label":
                self.labels[arg] = len(self.code)
            elif op == "pushstring":
                self.code += bytes([0x2C]) + u30(self.pool.string(arg))
            elif op == "pushbyte":
                self.code += bytes([0x24, int(arg) & 0xFF])
            elif op == "pushshort":
                self.code += bytes([0x25]) + u30(int(arg))
            elif op == "newarray":
                self.code += bytes([0x56]) + u30(int(arg))
            elif op == "getindexed":
                self.code += bytes([0x66]) + u30(self.pool.late_name())
            elif op == "constructsuper":
                self.code += bytes([0x49]) + u30(int(arg))
            else:
                raise ValueError(op)
        return self

    def assemble(self):
        for at, label in self.fixups:
            target = self.labels[label] - (at + 3)
            if target < 0:
                raise ValueError("only forward branches: " + label)
            self.code[at:at + 3] = struct.pack("<i", target)[:3]
        return bytes(self.code)


def listen(target, event, handler):
    """target.addEventListener(event, this.handler), target given as the code that pushes it."""
    return list(target) + ["pushstring " + event, "getlocal0", "getproperty ~" + handler,
                           "callpropvoid addEventListener 2"]


def load_bytes(bytes_local, loader_local):
    """A Loader that loads the bytes and reports to the player handlers."""
    info = ["getlocal%d" % loader_local, "getproperty contentLoaderInfo"]
    return (["findpropstrict flash.display:Loader", "constructprop flash.display:Loader 0",
             "setlocal%d" % loader_local]
            + listen(info, "complete", "onPlayerLoadedCompleteEvent")
            + listen(info, "ioError", "onIOPlayerLoadErrorEvent")
            + ["getlocal%d" % loader_local, "getlocal%d" % bytes_local, "callpropvoid loadBytes 1"])


def child_of_player():
    return ["getlocal0", "getproperty ~player", "pushbyte 1", "callproperty getChildAt 1"]


NEXT_LOCATION = ["getlocal0", "getlocal0", "getproperty ~locationIndex", "increment_i", "setproperty ~locationIndex",
                 "getlocal0", "callpropvoid ~loadFromOtherLocation 0", "returnvoid"]
ERROR_TEXT_DE = ("Es wurde kein abspielbarer Aufzeichnungsplayer gefunden. Hilfe finden Sie in den "
                 "<font color='#FF0000'>FAQs</font> auf unseren Hilfeseiten.")
ERROR_TEXT_EN = ("No playable recording player was found. Please visit the "
                 "<font color='#FF0000'>FAQs</font> on our help pages.")

# What the document class does: (parameters, extra locals, code after "getlocal0, pushscope").
MAIN_BODIES = {
    "checkPlayerEnvironment": (0, 2, [
        "findpropstrict %s_RawBytes2" % MAIN, "constructprop %s_RawBytes2 0" % MAIN, "setlocal1",
        "getlocal1", "getproperty length", "pushbyte 0", "ifne embedded",
        "getlocal0", "pushbyte 0", "setproperty ~locationIndex",
        "getlocal0", "callpropvoid ~loadFromOtherLocation 0", "returnvoid",
        "label embedded"] + load_bytes(1, 2) + ["returnvoid"]),
    "loadFromOtherLocation": (0, 0, [
        "getlocal0", "getproperty ~locationIndex", "getlocal0", "getproperty ~playerLocations",
        "getproperty length", "iflt load",
        "getlocal0", "callpropvoid ~createErrorInfoTextBox 0", "returnvoid",
        "label load",
        "getlocal0", "findpropstrict flash.net:URLStream", "constructprop flash.net:URLStream 0",
        "setproperty ~playerStream"]
        + listen(["getlocal0", "getproperty ~playerStream"], "complete", "dataStreamComplete")
        + listen(["getlocal0", "getproperty ~playerStream"], "ioError", "dataStreamIOError")
        + listen(["getlocal0", "getproperty ~playerStream"], "securityError", "dataStreamIOError")
        + ["getlocal0", "getproperty ~playerStream", "findpropstrict flash.net:URLRequest",
           "getlocal0", "getproperty ~playerLocations", "getlocal0", "getproperty ~locationIndex", "getindexed",
           "constructprop flash.net:URLRequest 1", "callpropvoid load 1", "returnvoid"]),
    "dataStreamComplete": (1, 2, [
        "findpropstrict flash.utils:ByteArray", "constructprop flash.utils:ByteArray 0", "setlocal2",
        "getlocal0", "getproperty ~playerStream", "getlocal2", "callpropvoid readBytes 1"]
        + load_bytes(2, 3) + ["returnvoid"]),
    "dataStreamIOError": (1, 0, NEXT_LOCATION),
    "onIOPlayerLoadErrorEvent": (1, 0, NEXT_LOCATION),
    "onPlayerLoadProgressEvent": (1, 0, ["returnvoid"]),
    "onPlayerLoadedCompleteEvent": (1, 0, [
        "getlocal0", "getlocal1", "getproperty target", "getproperty content", "setproperty ~player",
        "getlocal0", "getproperty ~infoSprite", "getproperty numChildren", "pushbyte 0", "ifeq empty",
        "getlocal0", "getproperty ~infoSprite", "pushbyte 0", "callpropvoid removeChildAt 1",
        "label empty",
        "getlocal0", "getlocal0", "getproperty ~player", "pushbyte 0", "callpropvoid addChildAt 2",
        "getlocal0", "getproperty ~tickTimer", "callpropvoid start 0", "returnvoid"]),
    "onTick": (1, 1, [
        "getlocal0", "getproperty ~player", "getproperty numChildren", "pushbyte 2", "iflt wait",
        "getlocal0", "getproperty ~tickTimer", "callpropvoid stop 0"]
        + child_of_player() + ["setlocal2", "getlocal2", "getlocal0", "getproperty ~recordingUrl",
                               "callpropvoid loadMovie 1",
                               "getlocal0", "pushnull", "callpropvoid ~onResize 1",
                               "label wait", "returnvoid"]),
    "onResize": (1, 1, [
        "getlocal0", "getproperty ~player", "iffalse text",
        "getlocal0", "getproperty ~player", "getproperty numChildren", "pushbyte 2", "iflt text"]
        + child_of_player() + [
        "setlocal2",
        "getlocal2", "getlocal0", "getproperty stage", "getproperty stageWidth", "setproperty width",
        "getlocal2", "getlocal0", "getproperty stage", "getproperty stageHeight", "setproperty height",
        "label text",
        "getlocal0", "getproperty ~errorText", "iffalse done",
        "getlocal0", "getproperty ~errorText", "getlocal0", "getproperty stage", "getproperty stageWidth",
        "getlocal0", "getproperty ~errorText", "getproperty width", "subtract", "pushbyte 2", "divide",
        "setproperty x",
        "getlocal0", "getproperty ~errorText", "getlocal0", "getproperty stage", "getproperty stageHeight",
        "pushbyte 2", "divide", "setproperty y",
        "label done", "returnvoid"]),
    "createErrorInfoTextBox": (0, 0, [
        "getlocal0", "findpropstrict flash.text:TextField", "constructprop flash.text:TextField 0",
        "setproperty ~errorText",
        "getlocal0", "getproperty ~errorText", "pushstring center", "setproperty autoSize",
        "getlocal0", "getproperty ~errorText", "pushfalse", "setproperty selectable",
        "getlocal0", "getproperty ~errorText", "findpropstrict flash.text:TextFormat", "pushstring Verdana",
        "pushbyte 18", "pushshort 13107", "pushshort 256", "multiply", "pushbyte 51", "add",
        "constructprop flash.text:TextFormat 3", "setproperty defaultTextFormat",
        "getlocal0", "getproperty ~errorText", "getlex flash.system:Capabilities", "getproperty language",
        "pushstring de", "ifne english", "pushstring " + ERROR_TEXT_DE, "jump chosen",
        "label english", "pushstring " + ERROR_TEXT_EN, "label chosen", "setproperty htmlText",
        "getlocal0", "getproperty ~infoSprite", "getlocal0", "getproperty ~errorText", "callpropvoid addChild 1",
        "getlocal0", "getproperty ~infoSprite", "pushtrue", "setproperty buttonMode",
        "getlocal0", "getproperty ~infoSprite", "pushtrue", "setproperty useHandCursor",
        "getlocal0", "getproperty ~infoSprite", "pushfalse", "setproperty mouseChildren"]
        + listen(["getlocal0", "getproperty ~infoSprite"], "mouseDown", "onErrorTextFieldClicked")
        + ["getlocal0", "pushnull", "callpropvoid ~onResize 1", "returnvoid"]),
    "onErrorTextFieldClicked": (1, 0, [
        "getlex flash.external:ExternalInterface", "getproperty available", "iffalse done",
        "getlex flash.external:ExternalInterface", "pushstring window.open", "getlocal0", "getproperty ~helpUrl",
        "pushstring _blank", "callpropvoid call 3",
        "label done", "returnvoid"]),
}

MAIN_CONSTRUCTOR = [
    "getlocal0", "constructsuper 0",
    "getlex flash.system:Security", "pushstring *", "callpropvoid allowDomain 1",
    "getlex flash.system:Security", "pushstring *", "callpropvoid allowInsecureDomain 1",
    "getlocal0", "getproperty parent", "getlocal0", "getproperty stage", "ifstrictne inside",
    "getlocal0", "getproperty stage", "pushstring noScale", "setproperty scaleMode",
    "getlocal0", "getproperty stage", "pushstring TL", "setproperty align"]
MAIN_CONSTRUCTOR += listen(["getlocal0", "getproperty stage"], "resize", "onResize")
MAIN_CONSTRUCTOR += [
    "getlocal0", "pushstring " + HELP_PAGE, "setproperty ~helpUrl",
    "getlocal0", "pushbyte -1", "setproperty ~locationIndex",
    "getlocal0", "getlocal0", "getproperty loaderInfo", "getproperty url", "setproperty ~recordingUrl",
    # The folder: every part of the URL but the last, each followed by "/".
    "getlocal0", "getproperty ~recordingUrl", "pushstring /", "callproperty split 1", "setlocal1",
    "getlocal1", "callpropvoid pop 0",
    "getlocal0", "getlocal1", "pushstring /", "callproperty join 1", "pushstring /", "add",
    "pushstring recording_player.swf", "add", "newarray 1", "setproperty ~playerLocations",
    "getlocal0", "findpropstrict flash.utils:Timer", "pushbyte 10", "constructprop flash.utils:Timer 1",
    "setproperty ~tickTimer"]
MAIN_CONSTRUCTOR += listen(["getlocal0", "getproperty ~tickTimer"], "timer", "onTick")
MAIN_CONSTRUCTOR += [
    "getlocal0", "findpropstrict flash.display:Sprite", "constructprop flash.display:Sprite 0",
    "setproperty ~infoSprite",
    "getlocal0", "getlocal0", "getproperty ~infoSprite", "callpropvoid addChild 1",
    "getlocal0", "callpropvoid ~checkPlayerEnvironment 0",
    "label inside", "returnvoid"]


def main_method(abc, name, depth):
    params, extra, program = MAIN_BODIES[name]
    code = Asm(abc.pool)("getlocal0", "pushscope", *program).assemble()
    return abc.method(name, code, 8, (depth, depth + 1), params, 1 + params + extra)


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
    slots = b"".join(trait(pool, TRAIT_SLOT, private(name),
                           u30(i + 1) + u30(0 if kind == "*" else pool.qname(kind)) + u30(0))
                     for i, (name, kind) in enumerate(MAIN_SLOTS))
    methods = b"".join(trait(pool, TRAIT_METHOD, private(name), u30(0) + u30(main_method(abc, name, depth + 1)))
                       for name in MAIN_METHODS)
    constructor_code = Asm(pool)("getlocal0", "pushscope", *MAIN_CONSTRUCTOR).assemble()
    constructor = abc.method(MAIN, constructor_code, 8, (depth + 1, depth + 2), 0, 2)
    consts = b"".join(trait(pool, TRAIT_CONST, pool.qname(name), u30(i + 1) + u30(pool.qname("String")) +
                            u30(pool.string(value)) + bytes([CONSTANT_UTF8]))
                      for i, (name, value) in enumerate(MAIN_CONSTS))
    main = abc.add_class(MAIN, "flash.display:MovieClip", depth, 0, instance_traits=slots + methods,
                         instance_trait_count=len(MAIN_SLOTS) + len(MAIN_METHODS), class_traits=consts,
                         class_trait_count=len(MAIN_CONSTS), iinit=constructor)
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
