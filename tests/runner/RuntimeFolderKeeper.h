#pragma once

#include <string>

// The process that makes a test's runtime folder and removes it again, however the run ends.
//
// CTest (3.25) ends a test at its timeout from outside, with nothing the runner could catch: it stops
// the runner (SIGSTOP), stops and kills (SIGKILL) every process descended from it, found through
// their parent pids, depth first, and then kills the runner. It signals no process group, and it does
// not reach a process whose parent has ended, as that process has been given to another parent. So
// the keeper is started as such a process, before the folder exists. It learns that the runner has
// ended, whichever way, when its connection to the runner reaches its end, and removes the folder
// once the test has ended too.
//
// A test that still runs when its runner is gone has nobody left to report its end, so the keeper
// kills it and removes the folder once it has ended: the folder never goes from under a running test,
// and the keeper never outlives the test for long.
class RuntimeFolderKeeper {
public:
    // Starts the keeper and has it make the folder in the temporary folder; Started() is false (after
    // saying why on stderr) when either cannot be done. `program` names this program in messages.
    explicit RuntimeFolderKeeper(const char* program);
    ~RuntimeFolderKeeper();

    RuntimeFolderKeeper(const RuntimeFolderKeeper&) = delete;
    RuntimeFolderKeeper& operator=(const RuntimeFolderKeeper&) = delete;

    bool Started() const { return link >= 0; }
    const std::string& Folder() const { return folder; }

    // In the child that is to become the test, before it runs the test: tells the keeper which process
    // the test is. A child that could not tell must not run the test. Async-signal-safe.
    bool HandOverTest() const;

    // Once the test has ended: has the keeper remove the folder, and returns when it has.
    void RemoveFolder() const;

private:
    int link = -1; // this end of a connection to the keeper; CTest's test never inherits it
    std::string folder;
};
