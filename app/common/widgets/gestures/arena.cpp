/*
 * Keeps one arena per pointer: members join while it is open, close ends the joining, and a claim,
 * a sweep or being left alone then decides it. An arena is erased from the map before its winner
 * is called, so a callback that comes back in finds it already decided. Calls that may decide an
 * arena run inside a Turn; arenas left with one member are queued and settled when the outermost
 * Turn ends.
 */
#include "common/widgets/gestures/arena.h"

#include <algorithm>

namespace gestures {

void GestureArenaEntry::resolve(GestureDisposition disposition) {
  if (arena_) arena_->resolve(pointer_, member_, disposition);
}

GestureArenaManager::Turn::~Turn() {
  // Nested calls only lower the depth, so the queue is drained once, after the outermost call has
  // finished its own work.
  if (--manager_.depth_ == 0 && !manager_.soleMemberArenas_.empty()) manager_.resolveByDefault();
}

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  Arena& arena = arenas_[pointer];
  if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end())
    arena.members.push_back(member);
  return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer) {
  Turn turn(*this);
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.open = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  Turn turn(*this);
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  // A held arena stays undecided; the sweep is remembered and made up for when the last holder
  // releases or leaves.
  if (!arena.holders.empty()) {
    arena.pendingSweep = true;
    return;
  }
  // Members are moved out first because erasing the entry destroys the arena they live in.
  std::vector<GestureArenaMember*> members = std::move(arena.members);
  arenas_.erase(it);
  if (members.empty()) return;
  members.front()->acceptGesture(pointer);
  for (std::size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer, GestureArenaMember* member) {
  auto it = arenas_.find(pointer);
  if (it != arenas_.end()) it->second.holders.insert(member);
}

void GestureArenaManager::release(int pointer, GestureArenaMember* member) {
  Turn turn(*this);
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.holders.erase(member);
  if (it->second.holders.empty() && it->second.pendingSweep) sweep(pointer);
}

void GestureArenaManager::forget(GestureArenaMember* member) {
  Turn turn(*this);
  std::vector<int> pointers;
  for (auto& [pointer, arena] : arenas_) {
    auto found = std::find(arena.members.begin(), arena.members.end(), member);
    if (found == arena.members.end()) continue;
    arena.members.erase(found);
    arena.holders.erase(member);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    // Only collected here: deciding an arena can erase map entries, which would break the loop
    // over them.
    pointers.push_back(pointer);
  }
  for (int pointer : pointers) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) continue;
    if (!it->second.open) tryToResolve(pointer);
    if (it = arenas_.find(pointer); it != arenas_.end() && it->second.holders.empty() && it->second.pendingSweep)
      sweep(pointer);
  }
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
  Turn turn(*this);
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  auto found = std::find(arena.members.begin(), arena.members.end(), member);
  if (found == arena.members.end()) return;
  if (disposition == GestureDisposition::rejected) {
    arena.members.erase(found);
    arena.holders.erase(member);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    member->rejectGesture(pointer);
    // The member's callback may have changed the arenas, so the entry is looked up afresh, and
    // once more after tryToResolve, which can erase it.
    auto again = arenas_.find(pointer);
    if (again == arenas_.end()) return;
    if (!again->second.open) tryToResolve(pointer);
    if (again = arenas_.find(pointer);
        again != arenas_.end() && again->second.holders.empty() && again->second.pendingSweep)
      sweep(pointer);
    return;
  }
  // A claim made before closing is only noted, and the first one stands; tryToResolve honours it
  // when the arena closes.
  if (arena.open) {
    if (!arena.eagerWinner) arena.eagerWinner = member;
    return;
  }
  resolveInFavorOf(pointer, member);
}

void GestureArenaManager::tryToResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  if (arena.members.empty()) {
    arenas_.erase(it);
  } else if (arena.eagerWinner) {
    resolveInFavorOf(pointer, arena.eagerWinner);
  } else if (arena.members.size() == 1) {
    // Queued rather than decided, so the sole member is not called in the middle of the caller's
    // work. Callers must hold a Turn, whose end drains the queue.
    soleMemberArenas_.push_back(pointer);
  }
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  std::vector<GestureArenaMember*> members = std::move(it->second.members);
  arenas_.erase(it);
  // Losers are told before the winner, so they can drop their state before the winning gesture
  // begins.
  for (GestureArenaMember* member : members)
    if (member != winner) member->rejectGesture(pointer);
  winner->acceptGesture(pointer);
}

void GestureArenaManager::resolveByDefault() {
  ++depth_;  // what a winner starts is batched too, and handled by this loop
  while (!soleMemberArenas_.empty()) {
    int pointer = soleMemberArenas_.front();
    soleMemberArenas_.erase(soleMemberArenas_.begin());
    auto it = arenas_.find(pointer);
    // The queue may be stale: a sweep can have decided the pointer meanwhile, or it was queued
    // twice. Only a closed arena that still has exactly one member is settled here.
    if (it == arenas_.end() || it->second.open || it->second.members.size() != 1) continue;
    GestureArenaMember* winner = it->second.members.front();
    arenas_.erase(it);
    winner->acceptGesture(pointer);
  }
  --depth_;
}

}  // namespace gestures
