// What SQLite connections sleep while they wait for a lock another connection
// holds, added up instead of slept. While a recorder lives, SQLite's default
// file layer is a copy of the one before whose sleep only counts: connections
// opened in that time wait through it. Close them before the recorder goes
// (they keep pointing at its copy).
//
// One recorder at a time; main thread only.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace OstraTest {

class LockWaitRecorder {
public:
    LockWaitRecorder()
    {
        sqlite3_initialize();
        mBase = sqlite3_vfs_find(nullptr);
        mRecording = *mBase;
        mRecording.zName = "ostra-test-lock-wait";
        mRecording.xSleep = &LockWaitRecorder::sleep;
        current() = this;
        sqlite3_vfs_register(&mRecording, 1);
    }
    ~LockWaitRecorder()
    {
        sqlite3_vfs_unregister(&mRecording);
        sqlite3_vfs_register(mBase, 1);
        current() = nullptr;
    }
    LockWaitRecorder(LockWaitRecorder const&) = delete;
    LockWaitRecorder& operator=(LockWaitRecorder const&) = delete;

    // Microseconds asked for since the recorder was made (or cleared).
    int64_t sleptMicroseconds() const { return mSlept; }
    void clear() { mSlept = 0; }

private:
    static LockWaitRecorder*& current()
    {
        static LockWaitRecorder* sCurrent = nullptr;
        return sCurrent;
    }
    static int sleep(sqlite3_vfs*, int microseconds)
    {
        if (current() != nullptr) {
            current()->mSlept += microseconds;
        }
        return microseconds;
    }

    sqlite3_vfs* mBase = nullptr;
    sqlite3_vfs mRecording{};
    int64_t mSlept = 0;
};

}  // namespace OstraTest
