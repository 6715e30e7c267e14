#!/usr/bin/env python3
"""Memory of a process tree, as kB, two ways, on one line: the kernel's PSS summed over the processes, and
the tree's own PSS, the memory of the distinct pages the tree's processes map, which is what that sum would
be were the tree alone on the machine. The kernel's figure depends on what else runs: a library page that
other programs also map counts less the more of them there are. Needs root (physical page numbers).

    tree-memory.py <pid>...            -> "<kernel PSS kB> <tree PSS kB>"
    tree-memory.py --by-mapping <pid>...  adds the tree's own figure per mapped file, largest first
"""
import collections
import struct
import sys

PAGE = 4096
PRESENT = 1 << 63
SWAPPED = 1 << 62
PFN_MASK = (1 << 55) - 1


def regions(pid):
    """(start, end, name) of every mapping of a process."""
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split(maxsplit=5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5].strip() if len(fields) > 5 else "[anonymous]"
            yield start, end, name


def pages(pid):
    """(physical page number, mapping name) of every present page of a process."""
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end, name in regions(pid):
            if name == "[vsyscall]":
                continue
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read((end - start) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry & PRESENT and not entry & SWAPPED:
                    yield entry & PFN_MASK, name


def kernel_pss(pid):
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def main(argv):
    by_mapping = argv[:1] == ["--by-mapping"]
    pids = [int(p) for p in argv[1 if by_mapping else 0:]]
    holders = collections.defaultdict(set)  # page -> processes of the tree that map it
    names = {}
    for pid in pids:
        try:
            for pfn, name in pages(pid):
                holders[pfn].add(pid)
                names.setdefault(pfn, name)
        except (FileNotFoundError, ProcessLookupError):
            continue  # a process that ended meanwhile
    # A page mapped twice by one process is one page; the tree's share of each page is whole.
    total_kb = len(holders) * PAGE // 1024
    print(sum(kernel_pss(p) for p in pids), total_kb)
    if by_mapping:
        per_name = collections.Counter(names[pfn] for pfn in holders)
        for name, count in per_name.most_common(25):
            print(f"  {count * PAGE // 1024:8d} kB  {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
