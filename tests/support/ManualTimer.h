#pragma once

#include "platform/OneShotTimer.h"

namespace LirvoTest {

// A one-shot timer that fires only when the test says so: fire() runs the handler when started.
class ManualTimer final : public Lirvo::OneShotTimer {
public:
    void setTimeout(std::function<void()> h) override { handler = std::move(h); }
    void start() override
    {
        active = true;
        ++starts;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    // The interval has run out: a started timer fires once. False when it was not running.
    bool fire()
    {
        if (!active)
            return false;
        active = false;
        if (handler)
            handler();
        return true;
    }

    int starts = 0; // how often it was (re)started

private:
    bool active = false;
    std::function<void()> handler;
};

} // namespace LirvoTest
