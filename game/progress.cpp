/*
 * Keeps each level's best time and stars in the store, rates clears, and turns times, counts and
 * misses into display text. recordClear compares with what readRecord finds before it writes, and
 * clock labels go from seconds through clockParts to clockText.
 */
#include "game/progress.h"

#include <cmath>
#include <cstdio>

#include "engine/store/store.h"

namespace game {

std::string bestTimeKey(int level) {
    return "best_time_" + std::to_string(level);
}

std::string bestStarsKey(int level) {
    return "best_stars_" + std::to_string(level);
}

LevelRecord readRecord(const engine::Store& store, int level) {
    LevelRecord r;
    // The presence of the time key marks a level as cleared; a record without a stars entry counts
    // as 1 star.
    r.cleared = store.has(bestTimeKey(level));
    if (!r.cleared) return r;
    r.bestTime = store.getFloat(bestTimeKey(level));
    r.stars = store.getInt(bestStarsKey(level), 1);
    return r;
}

bool recordClear(engine::Store& store, int level, float secondsTaken, int stars) {
    const LevelRecord old = readRecord(store, level);
    // Time and stars are kept separately: 45 s with 1 star after 50 s with 3 stores 45 and keeps
    // the 3. An equal time is no new best.
    const bool best = !old.cleared || secondsTaken < old.bestTime;
    if (best) store.setFloat(bestTimeKey(level), secondsTaken);
    if (!old.cleared || stars > old.stars) store.setInt(bestStarsKey(level), stars);
    return best;
}

int starsFor(float secondsLeft, float two, float three) {
    // Both limits are inclusive, and `three` must not be below `two`, or 2 is never returned.
    if (secondsLeft >= three) return 3;
    if (secondsLeft >= two) return 2;
    return 1;
}

int TaskTally::done() const {
    auto upTo = [](int n, int most) { return n < most ? n : most; };
    // Each count is capped, so extra rings cannot make up for missed sheaves.
    return upTo(ringsPassed, rings) + upTo(pickupsCollected, pickups) + (cargo && loaded ? 1 : 0);
}

int taskStars(const TaskTally& task) {
    const int total = task.total(), done = task.done();
    if (done >= total) return 3;
    // Doubling avoids integer division: 5 of 9 gives 2 stars, 4 of 9 gives 1.
    return 2 * done >= total ? 2 : 1;
}

std::string missedWords(const TaskTally& task) {
    std::string out;
    auto add = [&out](const std::string& words) { out += (out.empty() ? "" : ", ") + words; };
    auto count = [&add](int missed, const char* one, const char* many) {
        // A surplus makes `missed` negative and adds no words.
        if (missed > 0) add(std::to_string(missed) + " " + (missed == 1 ? one : many) + " missed");
    };
    count(task.rings - task.ringsPassed, "ring", "rings");
    count(task.pickups - task.pickupsCollected, "sheaf", "sheaves");
    if (task.cargo && !task.loaded) add("cargo not loaded");
    return out;
}

ClockParts clockParts(float seconds) {
    // The casts cut toward zero: 75.5 gives 1, 15 and 50.
    return {static_cast<int>(seconds / 60.0f), static_cast<int>(std::fmod(seconds, 60.0f)),
            static_cast<int>(std::fmod(seconds * 100.0f, 100.0f))};
}

namespace {
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, n < 0 ? "-%02d" : "%02d", n < 0 ? -n : n);
    return buf;
}
}  // namespace

std::string clockText(const ClockParts& p) {
    return twoDigits(p.minutes) + ":" + twoDigits(p.seconds) + ":" + twoDigits(p.hundredths);
}

std::string groupedNumber(int n) {
    // Widened first, because negating the lowest int would overflow.
    std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains, so 1234567 becomes 1,234,567; i >
        // 0 keeps one from leading 123.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace game
