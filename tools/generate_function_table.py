#!/usr/bin/env python3
"""Collects the title function declarations of the given headers into the guest function table.

Finds TITLE_FUNCTION(address, ret, Name, (params)), TITLE_FUNCTION_AUTO(ret, Name, (params)) and
TITLE_IMPORT(address, ret, Name, (params)) at namespace scope, assigns synthetic addresses to the
automatic ones (in order of qualified name) and writes a source file with the table sorted by address.
Two declarations at one address are an error: the build stops.
"""
import argparse
import re
import sys

SYNTHETIC_BASE = 0x83000000
SYNTHETIC_FUNCTION_END = 0x837C0000  # unknown vtable slots and test functions above
MACROS = ("TITLE_FUNCTION_AUTO", "TITLE_FUNCTION", "TITLE_IMPORT")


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
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def drop_preprocessor(text):
    lines = text.replace("\\\n", " ").split("\n")
    return "\n".join("" if line.lstrip().startswith("#") else line for line in lines)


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
            if any(name is None for name, _ in stack):
                sys.exit(f"{path}:{line}: {macro} must be at namespace scope")
            namespace = "::".join(name for name, _ in stack if name)
            if macro == "TITLE_FUNCTION_AUTO":
                if len(args) != 3:
                    sys.exit(f"{path}:{line}: {macro} takes (ret, Name, (params))")
                address, name = None, args[1]
            else:
                if len(args) != 4:
                    sys.exit(f"{path}:{line}: {macro} takes (address, ret, Name, (params))")
                try:
                    address = int(args[0].rstrip("uU"), 0)
                except ValueError:
                    sys.exit(f"{path}:{line}: {macro} needs a literal address, not {args[0]!r}")
                name = args[2]
            found.append({"macro": macro, "address": address, "name": name, "namespace": namespace,
                          "where": f"{path}:{line}", "path": path})
            pos = i
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("headers", nargs="*")
    opts = parser.parse_args()

    decls = []
    for header in sorted(set(opts.headers)):
        decls.extend(scan(header))

    def qualified(d):
        return f"{d['namespace']}::{d['name']}" if d["namespace"] else d["name"]

    by_address = {}
    errors = []
    for d in decls:
        if d["address"] is None:
            continue
        if d["address"] & 3:
            errors.append(f"{d['where']}: {qualified(d)} at {d['address']:08X} is not word aligned")
        other = by_address.get(d["address"])
        if other:
            errors.append(f"{d['where']}: {qualified(d)} and {qualified(other)} ({other['where']}) "
                          f"are both declared at {d['address']:08X}")
        else:
            by_address[d["address"]] = d

    names = {}
    for d in decls:
        q = qualified(d)
        if q in names:
            errors.append(f"{d['where']}: {q} is declared twice (also {names[q]['where']})")
        names[q] = d

    next_address = SYNTHETIC_BASE
    for d in sorted((d for d in decls if d["address"] is None), key=qualified):
        while next_address in by_address:
            next_address += 4
        if next_address >= SYNTHETIC_FUNCTION_END:
            errors.append("too many synthetic title functions")
            break
        d["address"] = next_address
        by_address[next_address] = d
        next_address += 4

    if errors:
        for e in errors:
            print(f"error: {e}", file=sys.stderr)
        sys.exit(1)

    headers = sorted({d["path"] for d in decls})
    rows = sorted((d for d in decls if d["macro"] != "TITLE_IMPORT"), key=lambda d: d["address"])
    out = ["// Generated by tools/generate_function_table.py from the title function declarations.",
           "// Do not edit.",
           '#include "generated/function_table.h"',
           ""]
    out += [f'#include "{h}"' for h in headers]
    out.append("")
    for d in sorted((d for d in decls if d["macro"] == "TITLE_FUNCTION_AUTO"), key=qualified):
        ns = d["namespace"]
        definition = f"const uint32_t {d['name']}Address = 0x{d['address']:08X};"
        out.append(f"namespace {ns} {{ {definition} }}" if ns else definition)
    out.append("")
    out.append("namespace generated {")
    out.append("namespace {")
    out.append("const rex::FunctionTableEntry kRows[] = {")
    for d in rows:
        q = qualified(d)
        out.append(f'    {{0x{d["address"]:08X}, ::{q}.entry(), "{q}"}},')
    if not rows:
        out.append("    {0, nullptr, nullptr},")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    count = len(rows)
    out.append("std::span<const rex::FunctionTableEntry> TitleFunctionTable() {")
    out.append(f"  return std::span<const rex::FunctionTableEntry>(kRows, {count});")
    out.append("}")
    out.append("")
    out.append("}  // namespace generated")
    text = "\n".join(out) + "\n"
    try:
        if open(opts.output, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    with open(opts.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
