#!/usr/bin/env python3
"""Every link between the project's Markdown files leads somewhere.

A relative link must name a file or folder of the source tree, and a link with an anchor
(`docs/ci.md#times`, `#packaging`) a heading of that file, by the anchor a Markdown viewer makes
of it: lower case, punctuation dropped, blanks as hyphens, a repeated heading numbered. Links with
a scheme (https:, mailto:) and the text of code spans and code blocks are not checked.

    tests/lint/markdown_links.py SOURCE_DIR [FILE.md...]

Without files, every Markdown file of the source tree is checked.
"""

import re
import subprocess
import sys
from pathlib import Path
from urllib.parse import unquote

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def prose_lines(text):
    """The lines outside code blocks, each with its number."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if match:
            if fence is None:
                fence = match.group(1)
            elif match.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, line


def anchors(text):
    """The anchors of a Markdown file's headings."""
    seen = {}
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        title = CODE_SPAN.sub(lambda m: m.group(2), match.group(1))
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", title)
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        yield slug if count == 0 else f"{slug}-{count}"


def broken_links(root, path):
    """(line, link, what is wrong) for each link of `path` that leads nowhere."""
    text = path.read_text(encoding="utf-8")
    for number, line in prose_lines(text):
        for match in LINK.finditer(CODE_SPAN.sub("", line)):
            link = match.group(1)
            if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", link):
                continue
            target, _, anchor = unquote(link).partition("#")
            place = (path.parent / target).resolve() if target else path
            if root not in place.parents and place != root:
                yield number, link, "leads out of the source tree"
            elif not place.exists():
                yield number, link, f"{place.relative_to(root)} does not exist"
            elif anchor and place.suffix != ".md":
                yield number, link, "an anchor in a file that is not Markdown"
            elif anchor and anchor not in set(anchors(place.read_text(encoding="utf-8"))):
                yield number, link, f"{place.relative_to(root)} has no heading #{anchor}"


def markdown_files(root):
    """Git's Markdown files (tracked and new, less the ignored ones) in a checkout, else every one
    outside the build folders."""
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard", "*.md"],
        cwd=root, capture_output=True)
    if listed.returncode == 0:
        return [root / name for name in sorted(set(listed.stdout.decode().split("\0"))) if name]
    return sorted(path for path in root.rglob("*.md")
                  if not re.match(r"build|\.git$|dist$", path.relative_to(root).parts[0]))


def main(argv):
    root = Path(argv[1]).resolve()
    files = [Path(name).resolve() for name in argv[2:]] or markdown_files(root)
    broken = 0
    for path in files:
        for number, link, wrong in broken_links(root, path):
            print(f"{path.relative_to(root)}:{number}: ({link}): {wrong}")
            broken += 1
    print(f"markdown_links: {len(files)} files, {broken} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
