# SPDX-License-Identifier: ISC
"""The release's link finder (packaging/markdown-links) on Markdown that a
pattern gets wrong: reference, titled, angle-bracket and nested-bracket
links, parentheses in a name, links in code, schemes in capitals, images,
tables, lists and labels over two lines.

usage: python3 markdown_links_test.py PATH-OF-markdown-links
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else "packaging/markdown-links"

PAGE = """\
# Notes

See [the licence](LICENSE), [the Windows notes](docs/windows.md) and
[the build](docs/building.md "How to build").
A [guide][g], a [shortcut] and <https://example.org/docs/x.md>.
Angle brackets: [spaced](<docs/my notes.md>); nested: [see [this] one](docs/nested.md).
Parentheses: [odd](docs/a_(b).md). Capitals: [web](HTTPS://example.org/y.md),
[mail](mailto:someone@example.org), [top](#notes).
![chart](bench/cpu.svg) and ![logo](docs/logo.png).
In code: `[code](docs/in-code.md)`.

```
[fenced](docs/in-fence.md)
```

| cell | cell |
| --- | --- |
| [first](docs/first.md) | [LICENSE](LICENSE) |

- an item with [a label that runs
  over two lines](docs/two-lines.md)

[g]: docs/guide.md
[shortcut]: CHANGELOG
"""

ARCHIVED = """\
# Notes

See [the licence](LICENSE), [the Windows notes](windows.md) and
the build.
A guide, a [shortcut](CHANGELOG) and <https://example.org/docs/x.md>.
Angle brackets: spaced; nested: see [this] one.
Parentheses: odd. Capitals: [web](HTTPS://example.org/y.md),
[mail](mailto:someone@example.org), [top](#notes).
chart and ![logo](logo.png).
In code: `[code](docs/in-code.md)`.

```
[fenced](docs/in-fence.md)
```

| cell | cell |
| --- | --- |
| first | [LICENSE](LICENSE) |

- an item with a label that runs
  over two lines

[g]: docs/guide.md
[shortcut]: CHANGELOG
"""

SHIPPED = ["LICENSE", "CHANGELOG", "windows.md", "logo.png"]


def run(*args):
    return subprocess.run([SCRIPT, *args], capture_output=True, text=True, timeout=60)


class MarkdownLinks(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.dir = self.directory.name
        self.addCleanup(self.directory.cleanup)

    def write(self, name, text=""):
        with open(os.path.join(self.dir, name), "w", encoding="utf-8") as page:
            page.write(text)

    def test_check_names_every_link_to_a_missing_file_and_no_other(self):
        for name in SHIPPED:
            self.write(name)
        self.write("README.md", PAGE)
        result = run("--check", self.dir)
        self.assertEqual(1, result.returncode, result.stderr)
        missing = [part.split(" links to ")[1].split(", which")[0] for part in result.stdout.strip().split("; ")]
        self.assertEqual(
            sorted(missing),
            sorted(["docs/windows.md", "docs/building.md", "docs/guide.md", "docs/my notes.md",
                    "docs/nested.md", "docs/a_(b).md", "bench/cpu.svg", "docs/logo.png",
                    "docs/first.md", "docs/two-lines.md"]))

    def test_archive_points_at_shipped_files_and_turns_the_rest_into_text(self):
        self.write("source.md", PAGE)
        result = run("--archive", os.path.join(self.dir, "source.md"), *SHIPPED)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(ARCHIVED, result.stdout)

    def test_an_archived_page_links_only_to_what_the_archive_holds(self):
        self.write("source.md", PAGE)
        archived = run("--archive", os.path.join(self.dir, "source.md"), *SHIPPED).stdout
        os.remove(os.path.join(self.dir, "source.md"))
        for name in SHIPPED:
            self.write(name)
        self.write("README.md", archived)
        result = run("--check", self.dir)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
