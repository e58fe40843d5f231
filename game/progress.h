// The player's record of each level (best time and stars) and the clock face every screen
// uses. The record lives under keys of its own, next to the level keys it never touches.
#pragma once

#include <string>

namespace engine {
class Store;
}

namespace game {

// "best_time_<n>": the fewest seconds level n was cleared in; "best_stars_<n>": the most stars.
std::string bestTimeKey(int level);
std::string bestStarsKey(int level);

struct LevelRecord {
    bool cleared = false;
    float bestTime = 0;  // seconds taken; meaningful only when cleared
    int stars = 0;       // 1..3 when cleared
};

LevelRecord readRecord(const engine::Store& store, int level);

// Keeps the better of the stored record and this clear, each part on its own (a slow clear
// with three stars of an older, longer limit keeps its stars). True when the time is a new best.
bool recordClear(engine::Store& store, int level, float secondsTaken, int stars);

// One star for clearing, two from `two` seconds left, three from `three`.
int starsFor(float secondsLeft, float two, float three);

// What a level asks for and how much of it the player did: its rings, the pickups that count
// towards its clear, and its cargo.
struct TaskTally {
    int rings = 0;
    int ringsPassed = 0;
    int pickups = 0;
    int pickupsCollected = 0;
    bool cargo = false;  // the level has a loading area
    bool loaded = false;

    int total() const { return rings + pickups + (cargo ? 1 : 0); }
    int done() const;
};

// The most stars a clear earns for its task: three when nothing was missed, two when at least
// half of it was done, else one. A level without a task allows three.
int taskStars(const TaskTally& task);
// The clear's stars: those of the time left, no more than the task allows.
inline int clearStars(int timeStars, const TaskTally& task) {
    return timeStars < taskStars(task) ? timeStars : taskStars(task);
}
// What was missed, for the cleared card: "6 rings missed", "cargo not loaded", joined by
// ", "; empty when nothing was.
std::string missedWords(const TaskTally& task);

// Minutes, seconds and hundredths of a number of seconds, each truncated toward zero.
struct ClockParts {
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
ClockParts clockParts(float seconds);
// "mm:ss:hh"; a negative part keeps its sign before two digits (-5 gives -05).
std::string clockText(const ClockParts& p);
inline std::string clockText(float seconds) {
    return clockText(clockParts(seconds));
}

// 2590 gives "2,590".
std::string groupedNumber(int n);

}  // namespace game
