#!/usr/bin/env python3
"""layer_graph.py: draws docs/layers.png, the floors of the code and the includes between
them, read from the #include lines of the sources (not from the build files).

    tools/layer_graph.py               writes docs/layers.png (needs graphviz: dot)
    tools/layer_graph.py OUT.png       writes OUT.png
    tools/layer_graph.py --dot         prints the graph in graphviz's dot language

Run it from anywhere in the repository after moving, adding or removing a header or an
include. A box is a folder of the code with the names of its headers; an arrow from A to B says
that files in A include headers of B, labelled with the number of those #include lines. Folders
that include no other folder share the bottom row. tests/ and bench/ are left out: they may use
every floor. An include that closes a loop between folders, which the floors forbid, is drawn
red, and the script then ends with status 1 after listing it.
"""

import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEFT_OUT = {"tests", "bench", "assets", "docs", "packaging", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')
SOURCE_ENDINGS = (".h", ".cpp")


def code_folders():
    """Top-level folders holding C++ sources, but for those that may use everything."""
    folders = []
    for name in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, name)
        if name.startswith((".", "build")) or name in LEFT_OUT or not os.path.isdir(path):
            continue
        if any(f.endswith(SOURCE_ENDINGS) for f in os.listdir(path)):
            folders.append(name)
    return folders


def read_graph(folders):
    """The headers of each folder, and {(from, to): count of #include lines} between folders."""
    headers = {}
    edges = collections.Counter()
    for folder in folders:
        path = os.path.join(ROOT, folder)
        files = sorted(f for f in os.listdir(path) if f.endswith(SOURCE_ENDINGS))
        # A folder of programs without headers (tools/) shows its files instead.
        headers[folder] = [f[:-2] for f in files if f.endswith(".h")] or sorted(
            f for f in os.listdir(path)
            if f != "CMakeLists.txt" and os.path.isfile(os.path.join(path, f)))
        for name in files:
            with open(os.path.join(path, name), encoding="utf-8") as source:
                for line in source:
                    match = INCLUDE.match(line)
                    if match and match.group(1) != folder and match.group(1) in folders:
                        edges[(folder, match.group(1))] += 1
    return headers, edges


def edges_in_loops(edges):
    """The edges that lie on a loop: A includes B while B reaches A."""
    after = collections.defaultdict(set)
    for a, b in edges:
        after[a].add(b)

    def reaches(start, goal):
        seen, todo = set(), [start]
        while todo:
            node = todo.pop()
            if node == goal:
                return True
            if node not in seen:
                seen.add(node)
                todo.extend(after[node])
        return False

    return {(a, b) for a, b in edges if reaches(b, a)}


def label(folder, names):
    rows = [" ".join(names[i:i + 3]) for i in range(0, len(names), 3)]
    return "<<b>{}/</b><br/><font point-size=\"9\">{}</font>>".format(
        folder, "<br/>".join(rows))


def to_dot(folders, headers, edges, bad):
    out = ["digraph layers {",
           '  graph [rankdir=TB, nodesep=0.3, ranksep=0.45, fontname="Helvetica", '
           'label="Folders and their #include lines (tools/layer_graph.py)", '
           'labelloc=t, fontsize=12];',
           '  node [shape=box, style="rounded,filled", fillcolor="#eef3fb", color="#5b7db1", '
           'fontname="Helvetica", fontsize=11];',
           '  edge [color="#6b6b6b", fontname="Helvetica", fontsize=9, arrowsize=0.7];']
    for folder in folders:
        fill = ', fillcolor="#f4f4f4", color="#9a9a9a"' if folder == "tools" else ""
        out.append("  {} [label={}{}];".format(folder, label(folder, headers[folder]), fill))
    sinks = [f for f in folders if not any(a == f for a, _ in edges)]
    out.append("  { rank=max; " + " ".join(sinks) + "; }")
    for (a, b), count in sorted(edges.items()):
        style = ', color="#d62728", fontcolor="#d62728", penwidth=2' if (a, b) in bad else ""
        out.append('  {} -> {} [label="{}"{}];'.format(a, b, count, style))
    out.append("}")
    return "\n".join(out) + "\n"


def main(argv):
    folders = code_folders()
    headers, edges = read_graph(folders)
    bad = edges_in_loops(edges)
    dot = to_dot(folders, headers, edges, bad)
    if argv[1:] == ["--dot"]:
        sys.stdout.write(dot)
    else:
        out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "docs", "layers.png")
        subprocess.run(["dot", "-Tpng", "-Gdpi=110", "-o", out], input=dot.encode(), check=True)
        print("layer_graph: wrote {} ({} folders, {} arrows)".format(out, len(folders), len(edges)))
    for a, b in sorted(bad):
        print("layer_graph: {}/ includes {}/, which leads back to {}/".format(a, b, a),
              file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
