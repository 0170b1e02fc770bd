#!/usr/bin/env python3
"""Checks the README and docs/ as their readers follow them (part of the test command):

- every relative link resolves: the file exists and, for a link with #anchor, the target has that heading;
- every document of docs/ the README's list names exists, and every document in docs/ is in that list;
- every repository path the README and docs/ name in backticks exists (build outputs and placeholders aside);
- the README stays a short front door;
- each `## ` section of docs/modules.md has its contents entry;
- the module table of docs/integration.md lists the exports of Include/Modules.h in their order.

Prints one line per problem and exits 1 when there is any.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
DOCS = ROOT / "docs"
README_MAX_LINES = 160
# Directories of the tree whose paths the documents name; build/ and BUILD/ are outputs, not checked.
TREE = ("Include/", "common/", "GameLogic/", "tests/", "bench/", "demo/", "fuzz/", "scripts/", "cmake/", "docs/",
        ".ci/")
LINK = re.compile(r"(?<!!)\[([^\]]*)\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`\n]+)`")
FENCE = re.compile(r"^(\s*```|    )")

problems = []


def problem(path, line, text):
    problems.append(f"{path.relative_to(ROOT)}:{line}: {text}")


def anchor_of(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, spaces to hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    out = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        if m := re.match(r"^#{1,6} (.+)$", line):
            base = anchor_of(m.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            out.add(base if n == 0 else f"{base}-{n}")
    return out


def prose_lines(path):
    """(line number, text) of the lines outside code blocks."""
    inside = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("```"):
            inside = not inside
            continue
        if inside or line.startswith("    ") and not line.lstrip().startswith(("-", "|")):
            continue
        yield number, line


def check_links(path):
    targets = []
    for number, line in prose_lines(path):
        for _, target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            dest = (path.parent / file_part).resolve() if file_part else path
            targets.append(dest)
            if not dest.exists():
                problem(path, number, f"broken link: {target}")
            elif anchor and dest.suffix == ".md" and anchor not in anchors(dest):
                problem(path, number, f"broken link: {target} (no heading #{anchor} in {dest.relative_to(ROOT)})")
    return targets


def check_paths(path):
    for number, line in prose_lines(path):
        for span in CODE_SPAN.findall(line):
            candidate = span.split(" ")[0].rstrip(",;:")
            if not candidate.startswith(TREE) or re.search(r"[A-Z]{4,}|<|\*|\$", candidate.split("/", 1)[1]):
                continue
            if not (ROOT / candidate).exists():
                problem(path, number, f"names a path that does not exist: {candidate}")


def check_readme(linked):
    lines = README.read_text(encoding="utf-8").splitlines()
    if len(lines) > README_MAX_LINES:
        problem(README, len(lines), f"{len(lines)} lines; the README is the short front door "
                                    f"(at most {README_MAX_LINES}), the reference goes to docs/")
    listed = {p for p in linked if DOCS in p.parents}
    for number, line in enumerate(lines, 1):
        for span in CODE_SPAN.findall(line):
            if span.startswith("docs/") and span.endswith(".md"):
                listed.add((ROOT / span).resolve())
                if not (ROOT / span).exists():
                    problem(README, number, f"lists {span}, which does not exist")
    for doc in sorted(DOCS.rglob("*.md")):
        if doc.resolve() not in listed:
            problem(doc, 1, "not in the README's list of documents")


def check_module_contents():
    path = DOCS / "modules.md"
    if not path.exists():
        return
    text = path.read_text(encoding="utf-8")
    entries = set(re.findall(r"\]\(#([^)]+)\)", text))
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("## ") and line != "## Contents" and anchor_of(line[3:]) not in entries:
            problem(path, number, f"section without a contents entry: {line[3:]}")


def check_module_table():
    path = DOCS / "integration.md"
    header = (ROOT / "Include/Modules.h").read_text(encoding="utf-8")
    macro = header[header.index("#define GW_MODULE_EXPORTS"):]
    macro = macro[:macro.index("\n\n")] if "\n\n" in macro else macro
    exports = re.findall(r"X\((\w+), \"(\w+)\"\)", macro)
    rows = re.findall(r"^\| \d+ \| `(\w+)` \| \"(\w+)\" \|", path.read_text(encoding="utf-8"), re.M)
    if rows != exports:
        k = next((i for i, (a, b) in enumerate(zip(rows, exports)) if a != b), min(len(rows), len(exports)))
        row = " ".join(rows[k]) if k < len(rows) else "nothing"
        export = " ".join(exports[k]) if k < len(exports) else "nothing"
        problem(path, 1, f"module table row {k + 1} is {row}, GW_MODULE_EXPORTS in Include/Modules.h has {export}")


def main():
    documents = [README, *sorted(DOCS.rglob("*.md"))]
    linked = []
    for doc in documents:
        found = check_links(doc)
        if doc == README:
            linked = found
        check_paths(doc)
    check_readme(linked)
    check_module_contents()
    check_module_table()
    for line in problems:
        print(line)
    if problems:
        print(f"check-docs: {len(problems)} problem(s)")
        sys.exit(1)
    print(f"check-docs: {len(documents)} documents, links, listed files and the module table fine")


if __name__ == "__main__":
    main()
