/*
 * Settles which of the members competing for one pointer gets its gesture. Members join through
 * add, and close ends the open phase; after that a member's claim, the withdrawal of its rivals or
 * a sweep picks the winner. Each of these takes the arena out of the map before announcing the
 * winner, so a later resolve finds nothing and returns.
 */
#include "toolkit/gestures/arena.h"

#include "toolkit/scheduler/scheduler.h"

#include <algorithm>

namespace tk {

void GestureArenaEntry::resolve(GestureDisposition disposition) const {
  if (_arena) _arena->resolve(_pointer, _member, disposition);
}

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  Arena& a = _arenas[pointer];
  a.members.push_back(member);
  return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  it->second.isOpen = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  if (it->second.isHeld) {
    it->second.hasPendingSweep = true;
    return;
  }
  Arena a = std::move(it->second);
  _arenas.erase(it);
  if (a.members.empty()) return;
  // Nobody has won by now, so the member added first does: of {a, b, c}, a accepts, then b and c
  // are rejected.
  a.members.front()->acceptGesture(pointer);
  for (size_t i = 1; i < a.members.size(); ++i) a.members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer) {
  auto it = _arenas.find(pointer);
  if (it != _arenas.end()) it->second.isHeld = true;
}

void GestureArenaManager::release(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  // Cleared before the postponed sweep runs, since sweep would otherwise see the hold and postpone
  // itself again.
  it->second.isHeld = false;
  if (it->second.hasPendingSweep) sweep(pointer);
}

void GestureArenaManager::forget(GestureArenaMember* member) {
  for (auto it = _arenas.begin(); it != _arenas.end();) {
    auto& m = it->second.members;
    m.erase(std::remove(m.begin(), m.end(), member), m.end());
    if (it->second.eagerWinner == member) it->second.eagerWinner = nullptr;
    // An empty arena that is still open stays, as members may yet join; close erases it if none
    // do.
    it = m.empty() && !it->second.isOpen ? _arenas.erase(it) : std::next(it);
  }
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition d) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;  // already resolved
  Arena& a = it->second;
  if (d == GestureDisposition::rejected) {
    auto m = std::find(a.members.begin(), a.members.end(), member);
    if (m == a.members.end()) return;
    a.members.erase(m);
    member->rejectGesture(pointer);
    if (!a.isOpen) tryToResolve(pointer);
  } else if (a.isOpen) {
    // More members may still join, so the claim is only noted until the arena closes; the first
    // claim stands and later ones are ignored.
    if (!a.eagerWinner) a.eagerWinner = member;
  } else {
    resolveInFavorOf(pointer, member);
  }
}

void GestureArenaManager::tryToResolve(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  Arena& a = it->second;
  if (a.members.size() == 1) {
    // Later events of this pointer's down may still add a competitor; decide after them.
    Scheduler::instance().scheduleMicrotask([this, pointer] { resolveByDefault(pointer); });
  } else if (a.members.empty()) {
    _arenas.erase(it);
  } else if (a.eagerWinner) {
    resolveInFavorOf(pointer, a.eagerWinner);
  }
}

void GestureArenaManager::resolveByDefault(int pointer) {
  auto it = _arenas.find(pointer);
  // The arena may have changed since the microtask was queued: if it was decided meanwhile or
  // gained a rival, nothing is settled here.
  if (it == _arenas.end() || it->second.members.size() != 1) return;
  GestureArenaMember* m = it->second.members.front();
  _arenas.erase(it);
  m->acceptGesture(pointer);
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* member) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  Arena a = std::move(it->second);
  _arenas.erase(it);
  for (auto* m : a.members)
    if (m != member) m->rejectGesture(pointer);
  member->acceptGesture(pointer);
}

}  // namespace tk
