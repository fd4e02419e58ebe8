/*
 * Keeps one table of level records, keyed by the level's path without its image extension, which
 * the outcome calls update. A loss or a failed load can still give way to a win, while a win only
 * has its figures refreshed until resultsShown() freezes them. won() stores the par time in the
 * record, so winStanding() can reckon the score again without another query. A second table
 * remembers par times for when the save cannot be read.
 */
#include "game/screens/LevelOutcome.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Utilities/StringHelper.h"

#include <map>
#include <vector>

namespace Tarrow {

namespace {

struct Entry {
    LevelOutcome outcome;
    bool saved = false;  // the figures are the ones the game wrote
    int parTime = 0;     // of the level, read at the first win
};

std::map<std::string, Entry>& records()
{
    static std::map<std::string, Entry> all;
    return all;
}

// The par time last read of each level: a save another process holds when
// the level is won still gives the figure read when it started.
std::map<std::string, int>& knownParTimes()
{
    static std::map<std::string, int> all;
    return all;
}

// The image's extension is optional in a level's name.
std::string key(std::string const& level)
{
    std::string const image = ".png";
    // The size test comes first because the start position would wrap below zero for a name
    // shorter than the extension. "a/b.png" has 7 characters, is compared from position 3 and
    // becomes "a/b".
    if (level.size() >= image.size() && level.compare(level.size() - image.size(), image.size(), image) == 0) {
        return level.substr(0, level.size() - image.size());
    }
    return level;
}

}  // namespace

LevelOutcome LevelOutcome::of(std::string const& level)
{
    // Looked up with find() so that asking about a level does not add a record for it.
    auto const found = records().find(key(level));
    return found == records().end() ? LevelOutcome() : found->second.outcome;
}

char const* LevelOutcome::name(Result result)
{
    switch (result) {
        case Won: return "won";
        case Lost: return "lost";
        case Failed: return "failed";
        case Unfinished: break;
    }
    return "unfinished";
}

std::string LevelOutcome::describe(std::string const& level)
{
    LevelOutcome const outcome = of(level);
    return "level " + Ostra::StringHelper::printable(level) + ": " + name(outcome.result) + ", stars " + std::to_string(outcome.stars) + ", score " +
           std::to_string(outcome.score);
}

void LevelOutcome::lost(std::string const& level)
{
    LevelOutcome& outcome = records()[key(level)].outcome;
    // A record that already says Won or Failed is left as it is.
    if (outcome.result == Unfinished) {
        outcome.result = Lost;
    }
}

void LevelOutcome::won(std::string const& level, int stars, float playTime, int overflow)
{
    Entry& entry = records()[key(level)];
    if (entry.outcome.result == Won) {
        return;
    }
    // Starting from a blank outcome drops the reason an earlier failed load may have left. The
    // result and the par time must be set before winStanding(), which returns unless the result is
    // Won and scores with the stored par time.
    entry.outcome = LevelOutcome();
    entry.outcome.result = Won;
    entry.parTime = parTime(level);
    winStanding(level, stars, playTime, overflow);
}

void LevelOutcome::winStanding(std::string const& level, int stars, float playTime, int overflow)
{
    auto const found = records().find(key(level));
    if (found == records().end() || found->second.saved || found->second.outcome.result != Won) {
        return;
    }
    Entry& entry = found->second;
    // Play time is cut to whole seconds, so 59.9 counts as 59. The total is the fourth score; a
    // shorter list gives 0.
    std::vector<int> const scores =
        GameSettings::calculateScores(static_cast<int>(playTime), entry.parTime, stars, overflow);
    entry.outcome.stars = stars;
    entry.outcome.score = scores.size() > 3 ? scores[3] : 0;
}

void LevelOutcome::resultsShown(std::string const& level, int stars, int total)
{
    Entry& entry = records()[key(level)];
    if (entry.saved) {
        return;
    }
    // Works without an earlier won() too. From here on, won(), winStanding() and a second call of
    // this method change nothing.
    entry.saved = true;
    entry.outcome = LevelOutcome();
    entry.outcome.result = Won;
    entry.outcome.stars = stars;
    entry.outcome.score = total;
}

void LevelOutcome::failed(std::string const& level, std::string const& why)
{
    LevelOutcome& outcome = records()[key(level)].outcome;
    if (outcome.result != Won) {
        outcome.result = Failed;
        outcome.reason = why;
    }
}

void LevelOutcome::reset()
{
    records().clear();
    knownParTimes().clear();
}

int LevelOutcome::parTime(std::string const& level)
{
    namespace L = DB::LevelInfo;
    std::string const name = key(level);
    Ostra::DatabaseIterator par(DB::kSaveDatabaseKey, L::ParTime, L::TABLE, DB::equalsArg(L::Filename), "",
                                Ostra::SqlArgs{name});
    bool const found = par.next();
    // A failed query is not the same as a missing row: it leaves the remembered figure alone,
    // while a missing row stores 0 over it.
    if (par.failed()) {
        auto const known = knownParTimes().find(name);
        return known == knownParTimes().end() ? 0 : known->second;
    }
    int const seconds = found ? par.getIntAtIndex(0) : 0;
    knownParTimes()[name] = seconds;
    return seconds;
}

}  // namespace Tarrow
