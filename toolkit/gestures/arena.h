#pragma once
#include <map>
#include <optional>
#include <vector>

namespace tk {

enum class GestureDisposition { accepted, rejected };

// A participant in the arena of one or more pointers.
class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

class GestureArenaManager;

// A member's handle on one arena; resolving it accepts or rejects the member.
class GestureArenaEntry {
 public:
  GestureArenaEntry() = default;
  GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
      : _arena(arena), _pointer(pointer), _member(member) {}
  void resolve(GestureDisposition disposition) const;

 private:
  GestureArenaManager* _arena = nullptr;
  int _pointer = 0;
  GestureArenaMember* _member = nullptr;
};

// One arena per pointer: members join while it is open (until the down event has been
// dispatched); the last member standing, the first to accept after closing, or — at the
// sweep on pointer-up — the first member wins. Everyone else is rejected.
class GestureArenaManager final {
 public:
  GestureArenaEntry add(int pointer, GestureArenaMember* member);
  void close(int pointer);
  void sweep(int pointer);
  // A held arena is not swept at pointer-up until released (double tap keeps its first tap).
  void hold(int pointer);
  void release(int pointer);
  bool hasArena(int pointer) const { return _arenas.count(pointer) != 0; }
  // Drops a member that is being destroyed from every arena without calling it.
  void forget(GestureArenaMember* member);

 private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool isOpen = true, isHeld = false, hasPendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void resolve(int pointer, GestureArenaMember* member, GestureDisposition d);
  void tryToResolve(int pointer);
  void resolveByDefault(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* member);
  std::map<int, Arena> _arenas;
};

}  // namespace tk
