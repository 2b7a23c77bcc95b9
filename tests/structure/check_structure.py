#!/usr/bin/python3
"""Checks the tree against the house rules of docs/architecture.md:

- features: a file under app/features/A includes nothing of app/features/B, except a parent page
  including its child pages (the table in docs/architecture.md) and the home page's navigation
  table (app/features/home/ui/navigation_pages.cpp), which builds the screens' openers;
- views: no view (a file under a ui/ folder of app/) includes app/database or app/core;
- state: no view names globalState(); it reads the container through the state scope, and its
  work runs through app/common/ui/app_runs.h (the two files that reach the process object);
- kinds: no core unit outside platform/core/lib/outbound/ compares with the name of an upstream kind.

Each rule starts from the exceptions below, which may only shrink: an exception that no longer
occurs is a finding too, so that the lists stay true. Remove the entry when you remove the
exception; never add one.

Usage: check_structure.py SOURCE_ROOT   (prints each finding; exits 1 when there is one)
"""

import os
import re
import sys

DOC = "docs/architecture.md"
NAVIGATION_TABLE = "app/features/home/ui/navigation_pages.cpp"
CORE = "platform/core/lib/"
CORE_KINDS_HOME = "platform/core/lib/outbound/"
# The upstream kinds the core knows (its proxy check's list).
KINDS = ("ss", "ssr", "vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "socks5", "http",
         "wireguard", "snell")

# (including file, included file): a feature using another feature's piece.
FEATURE_EXCEPTIONS = {
    ("app/features/app_shell/ui/app_shell.cpp", "app/features/font_family/ui/installed_font_family.h"),
    ("app/features/app_shell/ui/app_shell.cpp", "app/features/theme/text_scale_values.h"),
    ("app/features/custom_profile/ui/custom_profile_overview.cpp", "app/features/profiles/ui/exits_section.h"),
    ("app/features/custom_profile/ui/custom_profile_view.cpp", "app/features/profiles/ui/profile_ports.h"),
    ("app/features/dashboard/live_status_actions.cpp", "app/features/mitm/mitm_consent.h"),
    ("app/features/dashboard/record_table_columns.h", "app/features/connection/record_sort.h"),
    ("app/features/dashboard/ui/connection_stats_card.cpp", "app/features/connection/connection_poller.h"),
    ("app/features/dashboard/ui/connections_table_card.cpp", "app/features/connection/connection_poller.h"),
    ("app/features/dashboard/ui/connections_table_card.cpp", "app/features/connection/ui/requests_page.h"),
    ("app/features/dashboard/ui/current_outbound_card.cpp", "app/features/ip_quality/ip_quality_labels.h"),
    ("app/features/dashboard/ui/memory_card.cpp", "app/features/connection/ui/condition_blocks.h"),
    ("app/features/dashboard/ui/profile_detail_sheet.cpp", "app/features/profiles/ui/profile_item_menu.h"),
    ("app/features/dashboard/ui/profile_detail_sheet.cpp", "app/features/providers/ui/external_providers_sliver.h"),
    ("app/features/dashboard/ui/profiles_card.cpp", "app/features/profiles/ui/profile_item_menu.h"),
    ("app/features/dashboard/ui/record_table.cpp", "app/features/connection/ui/header_cells.h"),
    ("app/features/dashboard/ui/record_table.cpp", "app/features/connection/ui/table_column_widths.h"),
    ("app/features/dashboard/ui/record_table_cells.cpp", "app/features/connection/connection_texts.h"),
    ("app/features/dashboard/ui/record_table_cells.cpp", "app/features/connection/ui/tracker_info_item.h"),
    ("app/features/dashboard/ui/service_status_sheet.cpp", "app/features/ip_quality/ip_quality_labels.h"),
    ("app/features/dashboard/ui/service_status_sheet.cpp", "app/features/ip_quality/ui/ip_quality_text.h"),
}

# (view, included file): a view reading storage or the core past the actions.
VIEW_EXCEPTIONS = set()

# The view side's two ways to the process object: the scopes' root container and the run wrappers.
STATE_HOMES = ("app/common/ui/state_scope.cpp", "app/common/ui/app_runs.h")
GLOBAL_STATE = re.compile(r"\bglobalState\s*\(")

# (core unit, kind): how many comparisons with the kind's name it holds.
KIND_EXCEPTIONS = {
    ("platform/core/lib/inbound/listeners.cpp", "http"): 1,
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def read_tree(root, tops=("app", "platform/core", "docs")):
    """{path below root: text} of the C++ sources below `tops` and the architecture page."""
    tree = {}
    for top in tops:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith((".h", ".cpp", ".md")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        tree[os.path.relpath(path, root)] = f.read()
    return tree


def without_comments(text):
    """C++ text without its // and /* */ comments (string literals kept)."""
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)


def includes(tree, prefix):
    for path in sorted(tree):
        if path.startswith(prefix) and path.endswith((".h", ".cpp")):
            for included in INCLUDE.findall(without_comments(tree[path])):
                yield path, included


def feature_of(path):
    parts = path.split("/")
    return parts[2] if len(parts) > 3 and parts[:2] == ["app", "features"] else None


def parent_child_pages(tree):
    """{(parent, child)} from the table under "Parent and child pages" in the architecture page."""
    text = tree.get(DOC)
    if text is None:
        return None
    section = re.search(r"^#+ Parent and child pages\n(.*?)(?=^#|\Z)", text, re.M | re.S)
    if not section:
        return None
    pairs = set()
    for row in re.findall(r"^\|([^|\n]+)\|([^|\n]+)\|\s*$", section.group(1), re.M):
        parent = row[0].strip().strip("`")
        if parent in ("parent", "") or set(parent) <= set("-: "):
            continue
        for child in row[1].split(","):
            pairs.add((parent, child.strip().strip("`")))
    return pairs


def stale(found, allowed, what):
    return [f"{a}: the listed exception {what} {b} no longer occurs; remove it from the list"
            for a, b in sorted(allowed - found)]


def check_features(tree):
    pages = parent_child_pages(tree)
    if pages is None:
        return [f"{DOC}: no table under a heading \"Parent and child pages\""]
    findings, seen, used_pages = [], set(), set()
    for path, included in includes(tree, "app/features/"):
        a, b = feature_of(path), feature_of(included)
        if b is None or a == b:
            continue
        if path == NAVIGATION_TABLE:
            continue
        if (a, b) in pages:
            used_pages.add((a, b))
            continue
        if (path, included) in FEATURE_EXCEPTIONS:
            seen.add((path, included))
            continue
        findings.append(f"{path}: includes {included} of the feature {b}; open its page through "
                        "app/common/ui/openers.h, or move what both use out of the features")
    findings += stale(seen, FEATURE_EXCEPTIONS, "include of")
    findings += [f"{DOC}: the parent page {a} no longer includes its child {b}; remove it from the table"
                 for a, b in sorted(pages - used_pages)]
    return findings


def check_views(tree):
    findings, seen = [], set()
    for path, included in includes(tree, "app/"):
        if "/ui/" not in path or not included.startswith(("app/database/", "app/core/")):
            continue
        if (path, included) in VIEW_EXCEPTIONS:
            seen.add((path, included))
            continue
        findings.append(f"{path}: a view includes {included}; go through the action that owns it")
    return findings + stale(seen, VIEW_EXCEPTIONS, "include of")


def check_state_reads(tree):
    findings = []
    for path in sorted(tree):
        if not path.startswith("app/") or "/ui/" not in path or not path.endswith((".h", ".cpp")) or path in STATE_HOMES:
            continue
        if GLOBAL_STATE.search(without_comments(tree[path])):
            findings.append(f"{path}: a view names globalState(); read the container through StateWatches or "
                            "StateScope::containerOf(context), run its work through appRuns()")
    return findings


def kind_comparisons(text):
    """The kind names `text` compares with; a provider's vehicle ("http", "file") is no kind."""
    names = "|".join(re.escape(k) for k in sorted(KINDS, key=len, reverse=True))
    found = []
    for left, after, before in re.findall(rf'([\w.>\-\]\)]*)\s*(?:==|!=)\s*"({names})"(?!\w)|"({names})"\s*(?:==|!=)',
                                          without_comments(text)):
        if not left.endswith("vehicle"):
            found.append(after or before)
    return found


def check_kinds(tree):
    findings = []
    counts = {}
    for path in sorted(tree):
        if not path.startswith(CORE) or path.startswith(CORE_KINDS_HOME) or not path.endswith((".h", ".cpp")):
            continue
        for kind in kind_comparisons(tree[path]):
            key = (path, kind)
            counts[key] = counts.get(key, 0) + 1
    for (path, kind), n in sorted(counts.items()):
        allowed = KIND_EXCEPTIONS.get((path, kind), 0)
        if n > allowed:
            findings.append(f"{path}: compares with the upstream kind \"{kind}\" {n} times (listed: {allowed}); "
                            f"a kind's own code lives under {CORE_KINDS_HOME}")
    for (path, kind), allowed in sorted(KIND_EXCEPTIONS.items()):
        n = counts.get((path, kind), 0)
        if n < allowed:
            findings.append(f"{path}: compares with \"{kind}\" {n} times, the list says {allowed}; lower it")
    return findings


CHECKS = [check_features, check_views, check_state_reads, check_kinds]


def findings(tree):
    return [finding for check in CHECKS for finding in check(tree)]


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    found = findings(read_tree(argv[1]))
    print("\n".join(found + [f"structure: {len(found)} found" if found else "structure: none"]))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
