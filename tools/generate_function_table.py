#!/usr/bin/env python3
"""Collects the title function declarations of the given headers into the guest function table.

Finds TITLE_FUNCTION(address, ret, Name, (params)), TITLE_FUNCTION_AUTO(ret, Name, (params)) and
TITLE_IMPORT(address, ret, Name, (params)) at namespace scope and writes a source file that lists the
table's rows sorted by address. The file names only symbols: each function's entries are defined next
to its body by TITLE_ENTRY(Name), so the file includes nothing but the row type.

Synthetic addresses come from the ledger (generated/synthetic_addresses.txt), which only grows: a
TITLE_FUNCTION_AUTO name it does not list yet is appended with the next address after every address
it has ever given, so no other function moves, and the address of a name that disappears is never
given again. The ledger also lists the reserved ranges of the synthetic space.

Errors stop the build: two declarations at one address, one name declared twice, a misaligned
address, a fixed address inside the ledger's function range or inside a reserved range that its kind
of declaration does not belong to, and a ledger that contradicts itself.
"""
import argparse
import fcntl
import os
import re
import sys

MACROS = ("TITLE_FUNCTION_AUTO", "TITLE_FUNCTION", "TITLE_IMPORT")

# The kinds of reserved range, and which fixed-address declarations may lie in each. The function
# range holds the ledger's own addresses and no fixed declaration.
RANGE_KINDS = {
    "functions": (),
    "traps": (),
    "tests": (),
    "imports": ("TITLE_IMPORT",),
    "data": (),
}


class GeneratorError(Exception):
    pass


def strip_comments_and_strings(text):
    """Blanks comments, string and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
            out.append(c)  # a digit separator, as in 10'000
            i += 1
        elif c == '"' or c == "'":
            # raw strings are not used in declarations; a plain literal ends at its unescaped quote
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            out.append("\n" * text.count("\n", i, min(j, n)))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def drop_preprocessor(text):
    lines = text.split("\n")
    out = []
    continued = False
    for line in lines:
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.endswith("\\")
        out.append("" if directive else line)
    return "\n".join(out)


def split_top_level(args):
    parts, depth, current = [], 0, []
    for c in args:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(c)
    parts.append("".join(current).strip())
    return parts


TOKEN = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{|[{}]|\b(TITLE_FUNCTION_AUTO|TITLE_FUNCTION|TITLE_IMPORT)\s*\(")


def scan(path):
    text = drop_preprocessor(strip_comments_and_strings(open(path, encoding="utf-8").read()))
    found = []
    stack = []  # (namespace name or None, depth at which it opened)
    depth = 0
    pos = 0
    while True:
        m = TOKEN.search(text, pos)
        if not m:
            break
        tok = m.group(0)
        if tok.startswith("namespace"):
            depth += 1
            stack.append((m.group(1) or "", depth))
            pos = m.end()
        elif tok == "{":
            depth += 1
            stack.append((None, depth))
            pos = m.end()
        elif tok == "}":
            if stack and stack[-1][1] == depth:
                stack.pop()
            depth -= 1
            pos = m.end()
        else:
            macro = m.group(2)
            # the argument list, to its balanced closing parenthesis
            i, level = m.end(), 1
            while i < len(text) and level:
                level += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            args = split_top_level(text[m.end():i - 1])
            line = text.count("\n", 0, m.start()) + 1
            where = f"{path}:{line}"
            if any(name is None for name, _ in stack):
                raise GeneratorError(f"{where}: {macro} must be at namespace scope")
            namespace = "::".join(name for name, _ in stack if name)
            if macro == "TITLE_FUNCTION_AUTO":
                if len(args) != 3:
                    raise GeneratorError(f"{where}: {macro} takes (ret, Name, (params))")
                address, name = None, args[1]
            else:
                if len(args) != 4:
                    raise GeneratorError(f"{where}: {macro} takes (address, ret, Name, (params))")
                try:
                    address = int(args[0].replace("'", "").rstrip("uUlL"), 0)
                except ValueError:
                    raise GeneratorError(f"{where}: {macro} needs a literal address, not {args[0]!r}")
                name = args[2]
            if not re.fullmatch(r"[A-Za-z_]\w*", name):
                raise GeneratorError(f"{where}: {macro} needs a plain name, not {name!r}")
            found.append({"macro": macro, "address": address, "name": name, "namespace": namespace,
                          "where": where, "path": path})
            pos = i
    return found


def qualified(d):
    return f"{d['namespace']}::{d['name']}" if d["namespace"] else d["name"]


# --- the ledger ---------------------------------------------------------------------------------------

class Ledger:
    def __init__(self):
        self.ranges = []     # dicts: first, last, kind, what, where
        self.blocks = []     # dicts: first, last, what, where
        self.functions = {}  # qualified name -> address
        self.where = {}      # qualified name -> line

    def range_of(self, kind):
        return next((r for r in self.ranges if r["kind"] == kind), None)


def parse_number(text, where):
    try:
        return int(text, 16) if text.lower().startswith("0x") else int(text, 0)
    except ValueError:
        raise GeneratorError(f"{where}: {text!r} is not an address")


def parse_ledger(text, path):
    ledger = Ledger()
    for number, raw in enumerate(text.split("\n"), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"{path}:{number}"
        words = line.split()
        if words[0] in ("range", "block"):
            expected = 4 if words[0] == "range" else 3
            if len(words) < expected:
                raise GeneratorError(f"{where}: a {words[0]} line is '{words[0]} <first> <last> "
                                     f"{'<kind> ' if words[0] == 'range' else ''}<what>'")
            first, last = parse_number(words[1], where), parse_number(words[2], where)
            if last < first:
                raise GeneratorError(f"{where}: the range ends before it begins")
            if words[0] == "range":
                kind = words[3]
                if kind not in RANGE_KINDS:
                    raise GeneratorError(f"{where}: unknown range kind {kind!r} "
                                         f"(one of {', '.join(sorted(RANGE_KINDS))})")
                if ledger.range_of(kind):
                    raise GeneratorError(f"{where}: a second range of kind {kind}")
                ledger.ranges.append({"first": first, "last": last, "kind": kind,
                                      "what": " ".join(words[4:]), "where": where})
            else:
                ledger.blocks.append({"first": first, "last": last, "what": " ".join(words[3:]), "where": where})
            continue
        if len(words) != 2:
            raise GeneratorError(f"{where}: a function line is '<address> <qualified name>'")
        address, name = parse_number(words[0], where), words[1]
        if name in ledger.functions:
            raise GeneratorError(f"{where}: {name} is listed twice (also {ledger.where[name]})")
        ledger.functions[name] = address
        ledger.where[name] = where
    check_ledger(ledger, path)
    return ledger


def check_ledger(ledger, path):
    functions = ledger.range_of("functions")
    if not functions:
        raise GeneratorError(f"{path}: the ledger has no 'functions' range")
    ordered = sorted(ledger.ranges, key=lambda r: r["first"])
    for a, b in zip(ordered, ordered[1:]):
        if b["first"] <= a["last"]:
            raise GeneratorError(f"{b['where']}: range {b['kind']} overlaps range {a['kind']} ({a['where']})")
    for block in ledger.blocks:
        if not any(r["first"] <= block["first"] and block["last"] <= r["last"] for r in ledger.ranges):
            raise GeneratorError(f"{block['where']}: the block lies in no range")
    ordered_blocks = sorted(ledger.blocks, key=lambda b: b["first"])
    for a, b in zip(ordered_blocks, ordered_blocks[1:]):
        if b["first"] <= a["last"]:
            raise GeneratorError(f"{b['where']}: block {b['what']!r} overlaps block {a['what']!r} ({a['where']})")
    owners = {}
    for name, address in ledger.functions.items():
        where = ledger.where[name]
        if address & 3:
            raise GeneratorError(f"{where}: {name} at {address:08X} is not word aligned")
        if not functions["first"] <= address <= functions["last"]:
            raise GeneratorError(f"{where}: {name} at {address:08X} lies outside the function range")
        if address in owners:
            raise GeneratorError(f"{where}: {name} and {owners[address]} are both listed at {address:08X}")
        owners[address] = name


def assign_synthetic(ledger, decls):
    """Gives each automatic declaration its ledger address; returns the (address, name) lines to append."""
    functions = ledger.range_of("functions")
    given = list(ledger.functions.values())
    next_address = (max(given) + 4) if given else functions["first"]
    appended = []
    for d in sorted((d for d in decls if d["address"] is None), key=qualified):
        q = qualified(d)
        if q not in ledger.functions:
            if next_address + 3 > functions["last"]:
                raise GeneratorError(f"{d['where']}: no synthetic address is left for {q}")
            ledger.functions[q] = next_address
            appended.append((next_address, q))
            next_address += 4
        d["address"] = ledger.functions[q]
    return appended


def check_declarations(decls, ledger):
    errors = []
    ordered = sorted(ledger.ranges, key=lambda r: r["first"])
    space_first = ordered[0]["first"]
    space_last = ordered[-1]["last"]
    by_address = {}
    for d in decls:
        if d["address"] is None:
            continue
        q, address = qualified(d), d["address"]
        if address & 3:
            errors.append(f"{d['where']}: {q} at {address:08X} is not word aligned")
        if space_first <= address <= space_last:
            home = next((r for r in ordered if r["first"] <= address <= r["last"]), None)
            if home is None:
                errors.append(f"{d['where']}: {q} at {address:08X} lies in the synthetic space outside every "
                              f"reserved range of the ledger")
            elif home["kind"] == "functions":
                errors.append(f"{d['where']}: {q} at {address:08X} lies in the ledger's function range "
                              f"{home['first']:08X}-{home['last']:08X}; declare it with TITLE_FUNCTION_AUTO "
                              f"or at its guest address")
            elif d["macro"] not in RANGE_KINDS[home["kind"]]:
                errors.append(f"{d['where']}: {q} at {address:08X} lies in the reserved range "
                              f"{home['first']:08X}-{home['last']:08X} ({home['kind']}: {home['what']}), "
                              f"which is not for a {d['macro']}")
        other = by_address.get(address)
        if other:
            errors.append(f"{d['where']}: {q} and {qualified(other)} ({other['where']}) "
                          f"are both declared at {address:08X}")
        else:
            by_address[address] = d
    names = {}
    for d in decls:
        q = qualified(d)
        if q in names:
            errors.append(f"{d['where']}: {q} is declared twice (also {names[q]['where']})")
        names[q] = d
    return errors


def update_ledger(path, decls):
    """Reads the ledger under a lock, appends names it lacks, and gives every declaration its address."""
    with open(path, "a+", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            f.seek(0)
            text = f.read()
            ledger = parse_ledger(text, path)
            errors = check_declarations(decls, ledger)
            if errors:
                return ledger, errors, []
            appended = assign_synthetic(ledger, decls)
            if appended:
                if text and not text.endswith("\n"):
                    f.write("\n")
                f.write("".join(f"0x{address:08X} {name}\n" for address, name in appended))
                f.flush()
                os.fsync(f.fileno())
            return ledger, [], appended
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


# --- the table source ---------------------------------------------------------------------------------

def render(decls):
    rows = sorted((d for d in decls if d["macro"] != "TITLE_IMPORT"), key=lambda d: d["address"])
    out = ["// Generated by tools/generate_function_table.py from the title function declarations and",
           "// generated/synthetic_addresses.txt. Do not edit.",
           '#include "generated/function_table.h"',
           ""]
    by_namespace = {}
    for d in rows:
        by_namespace.setdefault(d["namespace"], []).append(d)
    for ns in sorted(by_namespace):
        lines = []
        for d in sorted(by_namespace[ns], key=lambda d: d["name"]):
            lines.append(f"extern const ::rex::TitleEntry {d['name']}Entry;")
            if d["macro"] == "TITLE_FUNCTION_AUTO":
                lines.append(f"extern const uint32_t {d['name']}Address;")
                lines.append(f"const uint32_t {d['name']}Address = 0x{d['address']:08X};")
        if ns:
            out.append(f"namespace {ns} {{")
            out += lines
            out.append(f"}}  // namespace {ns}")
        else:
            out += lines
        out.append("")
    out.append("namespace generated {")
    out.append("namespace {")
    out.append("const rex::FunctionTableEntry kRows[] = {")
    for d in rows:
        q = qualified(d)
        out.append(f'    {{0x{d["address"]:08X}, &::{d["namespace"] + "::" if d["namespace"] else ""}'
                   f'{d["name"]}Entry, "{q}"}},')
    if not rows:
        out.append("    {0, nullptr, nullptr},")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("std::span<const rex::FunctionTableEntry> TitleFunctionTable() {")
    out.append(f"  return std::span<const rex::FunctionTableEntry>(kRows, {len(rows)});")
    out.append("}")
    out.append("")
    out.append("}  // namespace generated")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("--ledger", required=True, help="the synthetic-address ledger (appended to)")
    parser.add_argument("headers", nargs="*")
    opts = parser.parse_args()

    try:
        decls = []
        for header in sorted(set(opts.headers)):
            decls.extend(scan(header))
        ledger, errors, appended = update_ledger(opts.ledger, decls)
    except (GeneratorError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        sys.exit(1)
    if errors:
        for e in errors:
            print(f"error: {e}", file=sys.stderr)
        sys.exit(1)
    for address, name in appended:
        print(f"synthetic address {address:08X} given to {name} (appended to {opts.ledger})")

    text = render(decls)
    try:
        if not appended and open(opts.output, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    with open(opts.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
