// What became of each level played during this run of the program: won, lost
// or not finished, and, for a level that could not be loaded, why. The play
// screen writes it as attempts end; the program reads it when it exits (a run
// that plays one level reports that level's outcome).
//
// A level is named by its content path with or without the ".png" of its
// image. Once a level is won the record keeps that first win: a later loss or
// win of the same level changes nothing. The figures of a win are those the
// game writes into the save for it when its results come (stars, and the
// total score of its play time, par time, stars and goal overflow). Until
// then the won attempt goes on (overflow is still counted and stars may still
// fill), and the record holds its figures as they stand, the ones the game
// would write if the results came now; once written they stay.
//
// One record per process, main thread only.
#pragma once

#include <string>

namespace Tarrow {

struct LevelOutcome {
    enum Result { Unfinished, Lost, Won, Failed };

    Result result = Unfinished;
    int stars = 0;       // of the first win
    int score = 0;       // total score of the first win
    std::string reason;  // Failed: why the level could not be loaded

    // The record of `level`; Unfinished for a level never played.
    static LevelOutcome of(std::string const& level);
    // "won", "lost", "unfinished" or "failed".
    static char const* name(Result result);
    // "level <level>: won|lost|unfinished, stars N, score S" (the level as given).
    static std::string describe(std::string const& level);

    // An attempt of `level` was lost.
    static void lost(std::string const& level);
    // An attempt of `level` was won with `stars` after `playTime` seconds and
    // with `overflow` past the goal; the total is reckoned as the game does
    // when it writes the win.
    static void won(std::string const& level, int stars, float playTime, int overflow);
    // The won attempt of `level` now stands at `stars` and `overflow` (play
    // time `playTime`); nothing once the win has been written, or without one.
    static void winStanding(std::string const& level, int stars, float playTime, int overflow);
    // The results of a win of `level` came: the game wrote `stars` and
    // `total` into the save for it (and shows them).
    static void resultsShown(std::string const& level, int stars, int total);
    // `level` could not be loaded, for `why`.
    static void failed(std::string const& level, std::string const& why);
    // Forgets every level (and the par times read).
    static void reset();

    // The level's par time in seconds from its LevelInfo row; 0 without one.
    // When the save cannot be read now (another process holds it), the par
    // time this run last read for the level (0 when none was).
    static int parTime(std::string const& level);
};

}  // namespace Tarrow
