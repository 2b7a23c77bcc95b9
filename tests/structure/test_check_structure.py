#!/usr/bin/python3
"""The structure check over the real tree (nothing found), and over the tree with one change each:
a rule broken (found, by its words), a thing the rules allow (nothing found), a listed exception
gone (found: the list must shrink with it).

Usage: test_check_structure.py SOURCE_ROOT
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_structure  # noqa: E402

DASHBOARD_CARD = "app/features/dashboard/ui/profiles_card.cpp"
ROUTER = "platform/core/lib/route/router.cpp"
LISTENERS = "platform/core/lib/inbound/listeners.cpp"


def append(path, text):
    return lambda tree: tree.__setitem__(path, tree[path] + text)


def replace(path, old, new):
    def change(tree):
        if old not in tree[path]:
            raise LookupError(f"{path} no longer holds {old!r}; the case needs a new anchor")
        tree[path] = tree[path].replace(old, new, 1)
    return change


def add(path, text):
    return lambda tree: tree.__setitem__(path, text)


# (what changes, the change, a part of the finding or None for nothing found)
CASES = [
    ("a screen including another screen's view", append(DASHBOARD_CARD, '#include "app/features/proxies/ui/proxies_view.h"\n'),
     "profiles_card.cpp: includes app/features/proxies/ui/proxies_view.h of the feature proxies"),
    ("a feature's logic including another feature's logic", add("app/features/ntp/ntp_zone.h", '#include "app/features/dns/dns_texts.h"\n'),
     "ntp_zone.h: includes app/features/dns/dns_texts.h"),
    ("an include in a comment", append(DASHBOARD_CARD, '// #include "app/features/proxies/ui/proxies_view.h"\n'), None),
    ("a parent including a page that is not its listed child",
     append("app/features/tools/ui/tools_view.cpp", '#include "app/features/scripts/ui/scripts_view.h"\n'),
     "includes app/features/scripts/ui/scripts_view.h of the feature scripts"),
    ("a listed parent including another child page",
     append("app/features/advanced/ui/advanced_config_view.cpp", '#include "app/features/dns/ui/dns_texts.h"\n'), None),
    ("the navigation table including a screen", append(check_structure.NAVIGATION_TABLE, '#include "app/features/hotkey/ui/hotkey_view.h"\n'), None),
    ("a listed parent page no longer including its child",
     replace("app/features/network/ui/network_list_view.cpp", '#include "app/features/tun/ui/tun_view.h"\n', ""),
     "the parent page network no longer includes its child tun"),
    ("a listed exception gone",
     replace("app/features/dashboard/ui/memory_card.cpp", '#include "app/features/connection/ui/condition_blocks.h"\n', ""),
     "memory_card.cpp: the listed exception include of app/features/connection/ui/condition_blocks.h no longer occurs"),
    ("a view including the database", append(DASHBOARD_CARD, '#include "app/database/database.h"\n'),
     "profiles_card.cpp: a view includes app/database/database.h"),
    ("a shared view including the core", append("app/common/ui/dialogs.cpp", '#include "app/core/core_method.h"\n'),
     "dialogs.cpp: a view includes app/core/core_method.h"),
    ("a feature's logic including the database", append("app/features/dashboard/live_status.cpp", '#include "app/database/database.h"\n'), None),
    ("a view header including a core record", append("app/features/connection/ui/mitm_exchange_menu.h", '#include "app/core/core_method.h"\n'),
     "mitm_exchange_menu.h: a view includes app/core/core_method.h"),
    ("a view reading the process's container", append(DASHBOARD_CARD, "int n() { return globalState().container().size(); }\n"),
     "profiles_card.cpp: a view names globalState()"),
    ("a shared view's header running work past the wrappers",
     append("app/common/ui/rows/config_items.h", "inline void f() { globalState ().safeRun([] {}); }\n"),
     "config_items.h: a view names globalState()"),
    ("globalState() in a comment of a view", append(DASHBOARD_CARD, "// not globalState() here\n"), None),
    ("a feature's logic naming it", append("app/features/dashboard/live_status.cpp", "void f() { globalState(); }\n"), None),
    ("the state scope reaching the app's container", append("app/common/ui/state_scope.cpp", "void f() { globalState(); }\n"), None),
    ("a core unit testing a kind", append(ROUTER, 'bool f(const std::string& kind) { return kind == "ss"; }\n'),
     "router.cpp: compares with the upstream kind \"ss\" 1 times (listed: 0)"),
    ("a new core unit testing a kind the other way round", add("platform/core/lib/inbound_kind.cpp", 'bool f(const std::string& t) { return "tuic" != t; }\n'),
     "inbound_kind.cpp: compares with the upstream kind \"tuic\" 1 times (listed: 0)"),
    ("a kind's own unit under outbound/", add("platform/core/lib/outbound/snell.cpp", 'bool f(const std::string& t) { return t == "snell"; }\n'), None),
    ("a provider's vehicle, a word like a kind", add("platform/core/lib/vehicle.cpp", 'bool f(const P& p) { return p.vehicle == "http"; }\n'), None),
    ("a longer word beginning with a kind", add("platform/core/lib/scheme.cpp", 'bool f(const std::string& s) { return s == "https"; }\n'), None),
    ("a kind test taken out without the list lowered", replace(LISTENERS, 'def.type == "http" ?', 'def.type.empty() ?'),
     "listeners.cpp: compares with \"http\" 0 times, the list says 1; lower it"),
    ("the table of parent pages gone", replace(check_structure.DOC, "### Parent and child pages", "### Pages"),
     'no table under a heading "Parent and child pages"'),
]


def main(root):
    failures = []
    tree = check_structure.read_tree(root)
    real = check_structure.findings(tree)
    if real:
        failures.append(f"the tree breaks its rules: {real}")
    for what, change, expected in CASES:
        copy = dict(tree)
        try:
            change(copy)
        except LookupError as e:
            failures.append(f"{what}: {e}")
            continue
        found = [f for f in check_structure.findings(copy) if f not in real]
        if expected is None and found:
            failures.append(f"{what}: found {found}, expected nothing")
        elif expected is not None and not any(expected in f for f in found):
            failures.append(f"{what}: expected a finding with {expected!r}, found {found}")
    for line in failures:
        print(line)
    print(f"{len(CASES) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
