#pragma once
// The gesture arena: every pointer that goes down gets one; recognizers join it, may hold it open past the
// pointer's up, and resolve their entry as accepted or rejected. One member wins, the others are told they
// lost; a member left alone wins. A member that leaves the arena drops its hold with it.
#include <map>
#include <set>
#include <vector>

namespace gestures {

class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

enum class GestureDisposition { accepted, rejected };

class GestureArenaManager;

// A member's place in one pointer's arena.
class GestureArenaEntry {
 public:
  GestureArenaEntry() = default;
  // Deciding an entry whose arena is already decided does nothing.
  void resolve(GestureDisposition disposition);

 private:
  friend class GestureArenaManager;
  GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
      : arena_(arena), pointer_(pointer), member_(member) {}
  GestureArenaManager* arena_ = nullptr;
  int pointer_ = 0;
  GestureArenaMember* member_ = nullptr;
};

class GestureArenaManager {
 public:
  GestureArenaEntry add(int pointer, GestureArenaMember* member);
  // No new members once the pointer's down has been dispatched.
  void close(int pointer);
  // The pointer went up: unless held, the first member wins.
  void sweep(int pointer);
  void hold(int pointer, GestureArenaMember* member);
  void release(int pointer, GestureArenaMember* member);
  // Members are forgotten (without being told) when they go away.
  void forget(GestureArenaMember* member);

  bool isOpen(int pointer) const { return arenas_.count(pointer) != 0; }

 private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool open = true;
    std::set<GestureArenaMember*> holders;
    bool pendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  // Batches the work of one public call: a sole member wins once the call is done, not inside it.
  class Turn {
   public:
    explicit Turn(GestureArenaManager& manager) : manager_(manager) { ++manager_.depth_; }
    ~Turn();

   private:
    GestureArenaManager& manager_;
  };

  void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
  void tryToResolve(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* winner);
  void resolveByDefault();

  std::map<int, Arena> arenas_;
  std::vector<int> soleMemberArenas_;
  int depth_ = 0;
};

}  // namespace gestures
